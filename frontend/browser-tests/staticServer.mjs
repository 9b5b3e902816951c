// @ts-check
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';

// Serves a build folder the way the agent's shell serves its embedded copy:
// exact paths only, an unknown path answers 404, and every response carries
// the agent's content security policy with every script's hash in script-src.
// A page that needs anything the policy refuses shows up here as a violation.

const CONTENT_TYPES = new Map([
  ['.html', 'text/html; charset=utf-8'],
  ['.js', 'text/javascript; charset=utf-8'],
  ['.css', 'text/css; charset=utf-8'],
  ['.woff2', 'font/woff2'],
  ['.wasm', 'application/wasm'],
]);

/** @param {string} root */
function policyFor(root) {
  const scripts = readdirSync(join(root, 'assets')).filter((name) => name.endsWith('.js'));
  if (scripts.length === 0) {
    throw new Error(`${root} holds no script`);
  }
  const hashes = scripts.map(
    (name) =>
      `'sha256-${createHash('sha256')
        .update(readFileSync(join(root, 'assets', name)))
        .digest('base64')}'`,
  );
  return [
    "default-src 'self'",
    `script-src 'self' 'wasm-unsafe-eval' ${hashes.join(' ')}`,
    "style-src 'self'",
    "img-src 'self' data:",
    "font-src 'self'",
    "connect-src 'self' ipc: http://ipc.localhost",
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
    "frame-ancestors 'none'",
  ].join('; ');
}

/**
 * @param {string} root the build folder
 * @returns {Promise<{ origin: string, close: () => Promise<void> }>}
 */
export async function startStaticServer(root) {
  const base = resolve(root);
  const policy = policyFor(base);
  const server = createServer((request, response) => {
    const pathname = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
    const file = resolve(base, `.${pathname}`);
    const inside = file.startsWith(base + sep);
    const found = inside && (request.method === 'GET' || request.method === 'HEAD') && isFile(file);
    const headers = {
      'Content-Security-Policy': policy,
      'Cache-Control': 'no-store',
      'Content-Type': found ? (CONTENT_TYPES.get(extname(file)) ?? 'application/octet-stream') : 'text/plain',
    };
    if (!found) {
      response.writeHead(404, headers).end('not found');
      return;
    }
    response.writeHead(200, headers).end(request.method === 'HEAD' ? undefined : readFileSync(file));
  });
  await new Promise((listening) => server.listen(0, '127.0.0.1', () => listening(undefined)));
  const address = server.address();
  if (address === null || typeof address === 'string') {
    throw new Error('the static server has no port');
  }
  return {
    origin: `http://127.0.0.1:${address.port}`,
    close: () =>
      new Promise((closed, failed) => {
        server.close((error) => (error ? failed(error) : closed()));
        server.closeAllConnections();
      }),
  };
}

/** @param {string} path */
function isFile(path) {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}
