// Drives the program's window through WebKitWebDriver on loopback: start the
// driver, open a session that launches the program with --automation, run
// script in the page, take screenshots, end the session. Every wait is bounded.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, existsSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const statusWrapper = join(here, 'record_exit_status.sh');

export function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

export async function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

export async function waitFor(what, check, timeoutMs = 20000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(everyMs);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// A HOME and XDG folders of its own, so WebKit, Mesa and the program write nothing of the user's.
export function temporaryHome() {
  const root = mkdtempSync(join(tmpdir(), 'halvek-window-'));
  const env = { HOME: root };
  for (const [name, sub] of [['XDG_DATA_HOME', 'data'], ['XDG_CONFIG_HOME', 'config'],
                             ['XDG_CACHE_HOME', 'cache'], ['XDG_STATE_HOME', 'state']]) {
    env[name] = join(root, sub);
    mkdirSync(env[name], { recursive: true });
  }
  const remove = () => rmSync(root, { recursive: true, force: true });
  // WebKit's helper processes may still be writing for a moment after the program ended.
  const removeWhenReleased = async () => {
    for (let attempt = 0; ; ++attempt) {
      try {
        return remove();
      } catch (error) {
        if (attempt >= 20) throw error;
        await sleep(250);
      }
    }
  };
  return { root, env, remove: removeWhenReleased, removeWhenReleased };
}

export class WindowDriver {
  constructor(port, child) {
    this.base = `http://127.0.0.1:${port}`;
    this.child = child;
    this.session = null;
  }

  // Starts WebKitWebDriver on a free loopback port with the given environment.
  static async start(env) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env, stdio: ['ignore', 'ignore', 'inherit'],
    });
    const driver = new WindowDriver(port, child);
    await waitFor('WebKitWebDriver', async () => (await fetch(`${driver.base}/status`)).ok, 10000);
    return driver;
  }

  async request(method, path, body) {
    const response = await fetch(`${this.base}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(reply.value)}`);
    return reply.value;
  }

  async open(binary, args) {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    this.session = value.sessionId;
    return value.capabilities;
  }

  sessionPath(path) {
    return `/session/${this.session}${path}`;
  }

  run(script, args = []) {
    return this.request('POST', this.sessionPath('/execute/sync'), { script, args });
  }

  // `script` is the body of an async function; its value is the result.
  runAsync(script, args = []) {
    const wrapped = `const done = arguments[arguments.length - 1];
      (async () => { ${script} })().then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`;
    return this.request('POST', this.sessionPath('/execute/async'), { script: wrapped, args }).then((r) => {
      if (!r.ok) throw new Error(r.e);
      return r.v;
    });
  }

  // The page's bridge call: { ok, value } or { ok: false, error } exactly as the page sees it.
  invoke(cmd, args) {
    return this.runAsync(`return window.nativeBridge.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})})
      .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error, type: typeof error }));`);
  }

  url() {
    return this.request('GET', this.sessionPath('/url'));
  }

  async element(selector) {
    const found = await this.request('POST', this.sessionPath('/element'), { using: 'css selector', value: selector });
    return Object.values(found)[0];
  }

  // A real pointer click and real typing, as a user gives them. The page draws
  // itself anew on every change, so an element found a moment before may be
  // gone: it is looked up again, a bounded number of times.
  async onElement(selector, action) {
    for (let attempt = 1; ; ++attempt) {
      try {
        return await action(await this.element(selector));
      } catch (error) {
        if (attempt >= 5 || !/stale element/.test(String(error))) throw error;
        await sleep(50);
      }
    }
  }

  click(selector) {
    return this.onElement(selector, (id) => this.request('POST', this.sessionPath(`/element/${id}/click`), {}));
  }

  type(selector, text) {
    return this.onElement(selector, (id) => this.request('POST', this.sessionPath(`/element/${id}/value`), { text }));
  }

  windowRect(rect) {
    return rect === undefined ? this.request('GET', this.sessionPath('/window/rect'))
                              : this.request('POST', this.sessionPath('/window/rect'), rect);
  }

  async screenshot() {
    return Buffer.from(await this.request('GET', this.sessionPath('/screenshot')), 'base64');
  }

  async close() {
    if (this.session) {
      const session = this.session;
      this.session = null;
      await this.request('DELETE', `/session/${session}`).catch(() => {});
    }
  }

  async stop() {
    await this.close();
    if (this.child.exitCode === null) {
      this.child.kill('SIGTERM');
      await Promise.race([new Promise((done) => this.child.once('exit', done)), sleep(3000)]);
    }
  }
}

// Goes to a view of the page and waits until it shows that view's heading.
export async function showView(driver, hash) {
  await driver.run(`location.hash = ${JSON.stringify(hash)};`);
  await waitFor(hash, () => driver.run(`return location.hash === ${JSON.stringify(`#${hash}`)} && !!document.querySelector('main h1');`));
}

// A screenshot shows the last frame painted, which may lag a render or a resize.
export const paintSettled = () => new Promise((done) => setTimeout(done, 300));

// Waits for the page to have loaded with its bridge in place.
export async function waitForPage(driver) {
  await waitFor('the page to load', async () =>
    driver.run("return document.readyState === 'complete' && !!window.nativeBridge && !!document.getElementById('app') && document.getElementById('app').children.length > 0"));
}

// The exit status the wrapper recorded for the program, once it has ended.
export async function recordedExitStatus(statusFile, timeoutMs = 10000) {
  return waitFor('the program to exit', () =>
    existsSync(statusFile) && readFileSync(statusFile, 'utf8').trim() !== '' ? readFileSync(statusFile, 'utf8').trim()
                                                                            : false, timeoutMs);
}

export function programPath() {
  const program = process.env.OSTRIVAN_PROGRAM;
  if (!program) throw new Error('OSTRIVAN_PROGRAM names the program to test');
  return resolve(program);
}

// The end of a window test: stops the driver, ends the program the test started
// if it is still there (by the id its exit-status wrapper wrote), and removes the
// temporary home.
export async function shutDown(driver, statusFile, home) {
  if (driver) await driver.stop();
  const pidFile = `${statusFile}.pid`;
  if (!existsSync(statusFile) && existsSync(pidFile)) {
    try { process.kill(Number(readFileSync(pidFile, 'utf8')), 'SIGKILL'); } catch { /* already gone */ }
  }
  await home.remove();
}

// Starts the program through its exit-status wrapper, under automation, and
// waits until `startedUp(driver)` says the page is ready.
export async function openProgram(env, startedUp) {
  const driver = await WindowDriver.start(env);
  await driver.open(statusWrapper, ['--automation']);
  await startedUp(driver);
  return driver;
}

// The answer beside a control once its command has finished, as
// [state, text]; null while there is none.
export function answerBeside(driver, key) {
  return driver.run(`const el = document.querySelector('[data-feedback="${key}"]'); return el ? [el.dataset.feedbackState, el.innerText.trim()] : null;`);
}

export function answerFinished(driver, key, timeoutMs = 120000) {
  return waitFor(`the answer beside ${key}`, async () => {
    const line = await answerBeside(driver, key);
    return line !== null && line[0] !== 'running' ? line : false;
  }, timeoutMs);
}
