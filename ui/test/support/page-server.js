// Starts the C++ page_server (the built page plus the real commands) on
// 127.0.0.1 with a data directory of its own, and a bridge for the page that
// forwards `invoke` to it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { recordConsole } from './browser.js';

// The server and the configuration the build names for the tests against the
// real commands; without them those tests skip, saying why.
export const SERVER_BINARY = process.env.OH_PAGE_SERVER;
export const SERVER_CONFIG = process.env.OH_APP_CONFIG;
export const SKIP_WITHOUT_SERVER = !SERVER_BINARY || !SERVER_CONFIG ? 'OH_PAGE_SERVER and OH_APP_CONFIG name the server and the configuration' : false;

// `root` reuses the folders of an earlier server, as a restart of the program
// on the same data does; the folders are then left for their owner to remove.
export async function startCommandServer({ binary, dist, config, root: reused }) {
  const root = reused ?? fs.mkdtempSync(path.join(os.tmpdir(), 'oh-page-real-'));
  const home = path.join(root, 'home');
  fs.mkdirSync(home, { recursive: true });
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_STATE_HOME: path.join(root, 'state'),
  };
  const child = spawn(binary, ['--dist', dist, '--config', config, '--max-seconds', '600'], {
    env,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const stderr = [];
  child.stderr.on('data', (chunk) => stderr.push(chunk.toString()));
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`page_server did not start: ${stderr.join('')}`)), 15000);
    child.once('exit', (code) => reject(new Error(`page_server ended with ${code}: ${stderr.join('')}`)));
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      resolve(line.replace(/^listening /, ''));
    });
  });
  const post = async (route, body) => {
    const res = await fetch(new URL(route, url), { method: 'POST', body: JSON.stringify(body) });
    return res.json();
  };
  return {
    url,
    root,
    dataDir: path.join(root, 'data', 'ostrivan', 'OstrivanHalvek', 'data'),
    stderr,
    setDialogs: (answers) => post('/__test/dialog', answers),
    invoke: (cmd, args = {}) => post('/__invoke', { cmd, args }),
    // `keepData` leaves the folders for a server started on them next.
    async close({ keepData = false } = {}) {
      child.stdin.end();
      if (child.exitCode === null) {
        await new Promise((resolve) => {
          child.once('exit', resolve);
          setTimeout(() => {
            child.kill('SIGKILL');
          }, 3000).unref();
        });
      }
      if (!reused && !keepData) fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

// Installed before the page's own script: the same contract as the window's
// bridge (`nativeBridge.core.invoke` resolving the reply, rejecting with the
// error text), carried by a same-origin POST. Every call is recorded, and
// `__pending` counts the calls still waiting for their reply.
export function installBridge(page) {
  return page.addInitScript(() => {
    window.__calls = [];
    window.__pending = 0;
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
    const invoke = async (cmd, args = {}) => {
      window.__calls.push({ cmd, args });
      window.__pending += 1;
      let reply;
      try {
        const res = await fetch('/__invoke', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ cmd, args }),
        });
        reply = await res.json();
      } finally {
        window.__pending -= 1;
      }
      if (reply.ok) return reply.value;
      throw reply.error;
    };
    Object.defineProperty(window, 'nativeBridge', { value: { core: Object.freeze({ invoke }) }, enumerable: true });
  });
}

// A new page of `context` on that bridge, its console recorded, loaded as far
// as its sidebar. `prepare` installs the test's own init scripts first.
export async function openBridgedPage(context, url, prepare) {
  const page = await context.newPage();
  await installBridge(page);
  if (prepare) await prepare(page);
  const lines = recordConsole(page);
  await page.goto(url);
  await page.waitForSelector('.sidebar');
  return { page, lines };
}

// Resolves once no bridge call of the page waits for its reply.
export function bridgeSettled(page) {
  return page.waitForFunction(() => window.__pending === 0);
}
