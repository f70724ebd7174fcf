// The real window under Xvfb, driven by WebKitWebDriver: the page comes from the
// asset table with its CSP in force, the bridge answers, plug-in and unknown
// commands are refused with their texts, the page cannot be navigated away, and
// closing the window ends the program with status 0.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { dirname, join } from 'node:path';
import {
  WindowDriver, freePort, programPath, recordedExitStatus, shutDown, sleep, statusWrapper, temporaryHome, waitFor,
  waitForPage,
} from './window_driver.mjs';

const program = programPath();
const home = temporaryHome();
const statusFile = join(home.root, 'exit-status');
const pickedFolder = join(home.root, 'picked folder');
const savePath = join(home.root, 'saved report.json');
mkdirSync(pickedFolder);
let driver;

// The page keeps its routes in the fragment.
const withoutFragment = (url) => url.split('#')[0];

before(async () => {
  driver = await WindowDriver.start({
    ...process.env, ...home.env, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1',
    OSTRIVAN_PROGRAM: program, OSTRIVAN_STATUS_FILE: statusFile, OSTRIVAN_TEST_FOLDER: pickedFolder,
    OSTRIVAN_TEST_SAVE_PATH: savePath,
  });
  const capabilities = await driver.open(statusWrapper, ['--automation']);
  assert.equal(capabilities.browserName, 'Ostrivan Halvek');
  await waitForPage(driver);
});

after(() => shutDown(driver, statusFile, home));

test('the page is served from our scheme with its policy in the header', async () => {
  assert.equal(withoutFragment(await driver.url()), 'halvek://localhost/index.html');
  const served = await driver.runAsync(`
    const response = await fetch(location.href);
    const script = document.querySelector('script[type="module"][src]');
    const scriptText = script ? await (await fetch(script.src)).text() : '';
    return { status: response.status, type: response.headers.get('content-type'),
             csp: response.headers.get('content-security-policy'), scriptText,
             doctype: (await response.text()).slice(0, 15) };`);
  assert.equal(served.status, 200);
  assert.match(served.type, /^text\/html/);
  assert.equal(served.doctype, '<!DOCTYPE html>');
  const directives = new Map(served.csp.split('; ').map((d) => {
    const [name, ...sources] = d.split(' ');
    return [name, sources];
  }));
  assert.deepEqual([...directives.keys()].sort(),
    ['connect-src', 'default-src', 'font-src', 'img-src', 'script-src', 'style-src']);
  const digest = `'sha256-${createHash('sha256').update(served.scriptText).digest('base64')}'`;
  assert.ok(served.scriptText.length > 0);
  assert.deepEqual(directives.get('script-src'), ["'self'", digest]);
  assert.deepEqual(directives.get('img-src'), ["'self'", 'data:']);
});

test('the page loads nothing from another origin and finds its fonts on the system', async () => {
  const seen = await driver.runAsync(`
    await document.fonts.ready;
    const header = (await fetch(location.href)).headers.get('content-security-policy');
    const meta = document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content ?? '';
    const named = [...document.querySelectorAll('link[href], script[src], img[src]')]
      .map((e) => e.href || e.src);
    const fetched = performance.getEntriesByType('resource').map((e) => e.name);
    return { header, meta, named, fetched, inter: document.fonts.check('16px Inter'),
             mono: document.fonts.check('16px "JetBrains Mono"') };`);
  const foreign = (url) => new URL(url).origin !== 'halvek://localhost' && !url.startsWith('halvek://localhost/');
  assert.deepEqual(seen.named.filter(foreign), []);
  assert.deepEqual(seen.fetched.filter(foreign), []);
  assert.ok(seen.named.length >= 2, seen.named.join(', '));
  for (const policy of [seen.header, seen.meta]) {
    assert.doesNotMatch(policy, /https?:|\/\//, policy);
    assert.match(policy, /(^|; )style-src 'self' 'unsafe-inline'(;|$)/);
    assert.match(policy, /(^|; )font-src 'self'(;|$)/);
  }
  assert.equal(seen.inter, true);
  assert.equal(seen.mono, true);
});

test('an unknown path falls back to the document, a script keeps its type', async () => {
  const answers = await driver.runAsync(`
    const script = document.querySelector('script[type="module"][src]').getAttribute('src');
    const routes = await Promise.all(['/files', '/no/such/thing', script].map(async (path) => {
      const response = await fetch(path);
      return { path, status: response.status, type: response.headers.get('content-type') };
    }));
    return routes;`);
  assert.match(answers[0].type, /^text\/html/);
  assert.match(answers[1].type, /^text\/html/);
  assert.match(answers[2].type, /^text\/javascript/);
  for (const answer of answers) assert.equal(answer.status, 200, answer.path);
});

test('the policy is in force: an inline script does not run', async () => {
  const outcome = await driver.runAsync(`
    const violation = new Promise((done) =>
      document.addEventListener('securitypolicyviolation', (e) => done(e.violatedDirective), { once: true }));
    const element = document.createElement('script');
    element.textContent = 'window.__inlineRan = true;';
    document.body.appendChild(element);
    const directive = await Promise.race([violation, new Promise((done) => setTimeout(() => done(null), 3000))]);
    return { ran: window.__inlineRan === true, directive };`);
  assert.equal(outcome.ran, false);
  assert.match(String(outcome.directive), /^script-src/);
});

test('the bridge answers the commands and refuses the others with their texts', async () => {
  const initialize = await driver.invoke('initialize');
  assert.equal(initialize.ok, true, JSON.stringify(initialize));
  assert.equal(typeof initialize.value, 'object');
  assert.ok('state' in initialize.value);

  const refusals = [
    ['plugin:dialog|message', { message: 'hello' }, 'Command plugin:dialog|message not allowed by ACL'],
    ['plugin:shell|open', { path: 'https://example.invalid/' }, 'Command plugin:shell|open not allowed by ACL'],
    ['no_such_command', {}, 'Command no_such_command not found'],
    ['Initialize', {}, 'Command Initialize not found'],
  ];
  for (const [cmd, args, text] of refusals) {
    const reply = await driver.invoke(cmd, args);
    assert.deepEqual(reply, { ok: false, error: text, type: 'string' }, cmd);
  }

  // Under automation the dialogs answer from the test variables.
  const picked = await driver.invoke('select_directory');
  assert.deepEqual(picked, { ok: true, value: pickedFolder });
  const exported = await driver.invoke('export_report', { format: 'json' });
  assert.deepEqual(exported, { ok: true, value: null });
  assert.equal(typeof JSON.parse(readFileSync(savePath, 'utf8')), 'object');
});

test('the bridge global cannot be replaced by page script', async () => {
  const kept = await driver.run(`
    const before = window.nativeBridge.core.invoke;
    try { window.nativeBridge = null; } catch (e) {}
    try { window.nativeBridge.core = null; } catch (e) {}
    try { window.nativeBridge.core.invoke = null; } catch (e) {}
    return window.nativeBridge !== null && window.nativeBridge.core.invoke === before;`);
  assert.equal(kept, true);
});

test('navigation away from the page is refused', async () => {
  for (const target of ['https://example.invalid/', 'file:///etc/hostname']) {
    await driver.run(`location.href = ${JSON.stringify(target)};`);
    await sleep(500);
    assert.equal(withoutFragment(await driver.url()), 'halvek://localhost/index.html', target);
  }
  const opened = await driver.run("return window.open('https://example.invalid/') === null;");
  assert.equal(opened, true);
});

test('the window is 1280 by 800 and cannot be made smaller than 900 by 600', async () => {
  const rect = await driver.windowRect();
  assert.equal(rect.width, 1280);
  assert.equal(rect.height, 800);
  const clamped = await driver.windowRect({ width: 640, height: 400 });
  assert.ok(clamped.width >= 900 && clamped.height >= 600, JSON.stringify(clamped));
  await driver.windowRect({ width: 1280, height: 800 });
});

test('the window is centred on the screen with its title, minimum size and icon', async () => {
  // xvfb-run gives the screen 1920 by 1080; there is no window manager to move anything.
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const line = tree.split('\n').find((l) => l.includes('"Ostrivan Halvek"') && l.includes('1280x'));
  assert.ok(line, tree);
  assert.match(line, /1280x800\+320\+140/);
  const id = line.trim().split(' ')[0];
  const hints = execFileSync('xprop', ['-id', id, 'WM_NORMAL_HINTS'], { encoding: 'utf8' });
  assert.match(hints, /minimum size: 900 by 600/);
  assert.doesNotMatch(hints, /maximum size/);
  const icon = execFileSync('xprop', ['-id', id, '-len', '1000000', '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON'],
    { encoding: 'utf8', maxBuffer: 64 << 20 });
  // width, height, then one ARGB value per pixel
  const values = icon.slice(icon.indexOf('=') + 1).split(',').map((v) => Number(v.trim()));
  assert.deepEqual(values.slice(0, 2), [256, 256]);
  const pixels = values.slice(2, 2 + 256 * 256);
  assert.equal(pixels.length, 256 * 256);
  assert.equal(pixels.filter((p) => p === 0xff00ffff).length, 19098);
  assert.equal(pixels.filter((p) => p === 0xff000080).length, 46438);
});

test('a screenshot of the loaded page is saved for people to look at', async () => {
  const png = await driver.screenshot();
  assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
  const target = process.env.OSTRIVAN_SCREENSHOT;
  if (target) {
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, png);
    console.log(`screenshot: ${target}`);
  }
});

test('closing the window ends the program with status 0', async () => {
  await driver.close();
  assert.equal(await recordedExitStatus(statusFile), '0');
  // The start was recorded once, then the page's start-up check of the chain;
  // nothing is written on the way out.
  const chain = JSON.parse(readFileSync(
    join(home.env.XDG_DATA_HOME, 'ostrivan', 'OstrivanHalvek', 'data', 'event_chain.json'), 'utf8'));
  assert.deepEqual(chain.map((event) => event.event_type), ['app_start', 'chain_verified']);
});

test('without --automation the remote-inspector variables are ignored', async () => {
  const inspectorPort = await freePort();
  const own = temporaryHome();
  const child = spawn(program, [], {
    env: { ...process.env, ...own.env, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1',
           WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
           WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}` },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  try {
    // Long enough for the web process to start and the page to load.
    await sleep(4000);
    assert.equal(child.exitCode, null, `the program ended early: ${stderr}`);
    const listening = await new Promise((done) => {
      const socket = connect(inspectorPort, '127.0.0.1');
      socket.once('connect', () => { socket.destroy(); done(true); });
      socket.once('error', () => done(false));
    });
    assert.equal(listening, false);
  } finally {
    child.kill('SIGTERM');
    await Promise.race([new Promise((done) => child.once('exit', done)), sleep(3000)]);
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    await own.removeWhenReleased();
  }
});
