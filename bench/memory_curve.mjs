// The agent's memory over a run with the timer on and screenshots taken,
// beside the bare GTK 3 + WebKitGTK window (bench/bare_window.c) started in
// the same session, whose line is flat: the agent enrolled with the fake
// organization server on a capture template, its timer started, and then
// every second the unique set size (USS = private clean + private dirty,
// /proc/PID/smaps_rollup) of each program and of its WebKit web processes.
// Prints a line every 30 s and, for each capture, the agent's level just
// before it and once its review has ended. Run by bench/memory_curve.sh,
// which sets up the display, the bus and the programs.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { Driver, FakeServer, MEMBER_ORG, enrolMember, freshHome, scriptOrganization } from '../tests/e2e/harness.mjs';

const minutes = Number(process.env.HALYX_BENCH_MINUTES ?? 12);
const template = process.env.HALYX_BENCH_TEMPLATE ?? 'every_5_min';
// The period of the template, as the agent's schedule reads it (an unknown
// template falls back to ten minutes there too).
const interval = { every_5_min: 300 }[template] ?? 600;
const bare = process.env.HALYX_BENCH_BARE;
// The preview stays up for 60 s; the screenshot goes out right after.
const reviewSeconds = 75;

const kib = (value) => (value / 1024).toFixed(1);

function uss(pid) {
  try {
    let total = 0;
    for (const line of readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n')) {
      const match = /^Private_(Clean|Dirty):\s+(\d+)/.exec(line);
      if (match) total += Number(match[2]);
    }
    return total;
  } catch {
    return 0;
  }
}

// The web processes among the children of `parent`: their summed USS and count.
function webProcesses(parent) {
  let total = 0;
  let count = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) !== parent) continue;
      if (!readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes('WebKitWebProcess')) continue;
      total += uss(entry);
      count += 1;
    } catch {
      // gone meanwhile
    }
  }
  return { total, count };
}

// How many System V shared-memory segments the process has mapped: the
// toolkit's for drawing windows, and the X capture's while it runs.
function sharedSegments(pid) {
  try {
    return readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n').filter((line) => line.includes('/SYSV')).length;
  } catch {
    return 0;
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const server = await FakeServer.start();
await scriptOrganization(server, MEMBER_ORG);
await server.answer('GET', '/v1/agent/config', {
  body: {
    organization_name: MEMBER_ORG.organization,
    member_name: MEMBER_ORG.member,
    capture_template: template,
    idle_minutes: 30,
    public_key: MEMBER_ORG.key,
  },
});
await server.answer('POST', '/v1/agent/screenshots', { status: 201, body: {} });

const driver = await Driver.start(freshHome(), server);
const agent = await driver.agent();
let bareChild;
try {
  await enrolMember(agent, server);
  const [pid] = driver.agentProcesses();
  if (bare) {
    const home = freshHome();
    bareChild = spawn(bare, [], { env: { ...driver.env, ...home.env }, stdio: 'ignore' });
  }
  // The idle sampler would pause the timer of a member who never touches
  // the machine only after its idle minutes, longer than any run here.
  await agent.press('Start Timer');
  await server.waitForRequest(
    (r) => r.method === 'PUT' && r.path.startsWith('/v1/agent/time-entries/') && JSON.parse(r.body).is_running,
  );
  const start = Date.now();
  console.log(`template ${template} (a capture every ${interval} s), ${minutes} min, bare window: ${bare ? 'yes' : 'no'}`);
  console.log('   s  agent USS  web USS (n)  bare USS  bare web USS   (MiB)');
  const samples = [];
  const end = start + minutes * 60_000;
  for (let second = 0; Date.now() < end; ++second) {
    const web = webProcesses(pid);
    const bareWeb = bareChild ? webProcesses(bareChild.pid) : { total: 0 };
    const sample = {
      second,
      agent: uss(pid),
      shared: sharedSegments(pid),
      web,
      bare: bareChild ? uss(bareChild.pid) : 0,
      bareWeb: bareWeb.total,
    };
    samples.push(sample);
    if (second % 30 === 0) {
      console.log(
        `${String(second).padStart(4)}  ${kib(sample.agent).padStart(9)}  ${kib(web.total).padStart(7)} (${web.count})` +
          `  ${kib(sample.bare).padStart(8)}  ${kib(sample.bareWeb).padStart(12)}`,
      );
    }
    await sleep(Math.max(0, start + (second + 1) * 1000 - Date.now()));
  }
  const at = (second) => samples[Math.min(samples.length - 1, Math.max(0, second))];
  const uploads = (await server.requests()).filter((r) => r.method === 'POST' && r.path === '/v1/agent/screenshots');
  console.log(`\nscreenshots uploaded: ${uploads.length}`);
  console.log('capture at   agent before   after review   difference   (MiB)   SysV segments before/after');
  for (let due = interval; due + reviewSeconds < samples.length; due += interval) {
    const before = at(due - 5).agent;
    const after = at(due + reviewSeconds).agent;
    console.log(
      `${String(due).padStart(8)} s  ${kib(before).padStart(12)}  ${kib(after).padStart(13)}  ${kib(after - before).padStart(11)}` +
        `           ${at(due - 5).shared}/${at(due + reviewSeconds).shared}`,
    );
  }
  const last = samples.at(-1);
  console.log(`first sample ${kib(samples[0].agent)} MiB, last ${kib(last.agent)} MiB; bare window ${kib(samples[0].bare)} -> ${kib(last.bare)} MiB`);
} finally {
  bareChild?.kill('SIGTERM');
  await agent.end().catch(() => undefined);
  driver.stop();
  server.stop();
}
process.exit(0);
