// libsodium with its WebAssembly, set up once per page when the owner window
// first needs it: every use waits on this one readiness. The sumo build is
// the one that carries crypto_pwhash. The import is dynamic so that the other
// windows, which share the bundle, never instantiate the module.

export type Sodium = typeof import('libsodium-wrappers-sumo').default;

let loaded: Promise<Sodium> | null = null;
let library: Sodium | null = null;

export function readySodium(): Promise<Sodium> {
  loaded ??= import('libsodium-wrappers-sumo').then(async ({ default: sodium }) => {
    await sodium.ready;
    library = sodium;
    return sodium;
  });
  return loaded;
}

/** Zeroes secret bytes, by libsodium when it can, by hand when it cannot. */
export function wipe(bytes: Uint8Array): void {
  try {
    if (library === null) {
      throw new Error('libsodium is not loaded');
    }
    library.memzero(bytes);
  } catch {
    bytes.fill(0);
  }
}
