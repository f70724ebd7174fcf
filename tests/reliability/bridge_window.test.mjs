// The window's script message handler given messages the bridge script would
// never post: not objects, no command name, arguments that are not text,
// huge texts, odd byte arrays. Each is answered with an error text or a value,
// the program lives on, and an inline script injected as an event-handler
// attribute is blocked by the policy like any other inline script.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  WindowDriver, programPath, shutDown, statusWrapper, temporaryHome, waitForPage,
} from '../e2e/window_driver.mjs';

const program = programPath();
const home = temporaryHome();
const statusFile = join(home.root, 'exit-status');
let driver;

before(async () => {
  driver = await WindowDriver.start({
    ...process.env, ...home.env, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1',
    OSTRIVAN_PROGRAM: program, OSTRIVAN_STATUS_FILE: statusFile,
  });
  await driver.open(statusWrapper, ['--automation']);
  await waitForPage(driver);
});

after(() => shutDown(driver, statusFile, home));

// Posts one raw message (built by `build`, a script expression) to the handler
// and gives what the page sees: { ok, value } or { ok: false, error }.
function post(build) {
  return driver.runAsync(`
    const handler = window.webkit.messageHandlers.halvek;
    try {
      const value = await handler.postMessage(${build});
      return { ok: true, value };
    } catch (error) {
      return { ok: false, error: String(error && error.message !== undefined ? error.message : error) };
    }`);
}

test('malformed messages are answered with error texts', async () => {
  const cases = [
    ['a number', '42', 'invalid bridge message'],
    ['a string', "'initialize'", 'invalid bridge message'],
    ['null', 'null', 'invalid bridge message'],
    ['an object without a name', '({ args: "{}" })', 'invalid bridge message: no command name'],
    ['a name that is not text', '({ cmd: 7 })', 'invalid bridge message: no command name'],
    ['arguments that are not JSON', '({ cmd: "get_settings", args: "{oops" })',
      /^invalid arguments for command get_settings: /],
    ['a huge unknown name', '({ cmd: "x".repeat(4 << 20), args: "{}" })', `Command ${'x'.repeat(4 << 20)} not found`],
    ['a huge path', '({ cmd: "add_protected_path", args: JSON.stringify({ path: "/" + "p".repeat(4 << 20) }) })',
      `Path not found: /${'p'.repeat(4 << 20)}`],
    ['minus zero, which is not the integer 0', '({ cmd: "get_events", args: "{\\"offset\\": -0}" })',
      'invalid args `offset` for command `get_events`: invalid type: floating point `-0.0`, expected u64'],
    ['a name with a NUL inside', '({ cmd: "get_settings\\u0000x" })', /^Command get_settings/],
    ['bytes for a command with arguments', '({ cmd: "verify_file", bytes: [1, 2, 3] })',
      'invalid args `filePath` for command `verify_file`: command verify_file expected a value for key filePath but the IPC call used a bytes payload'],
  ];
  for (const [name, build, expected] of cases) {
    const reply = await post(build);
    assert.equal(reply.ok, false, name);
    if (expected instanceof RegExp) assert.match(reply.error, expected, name);
    else assert.equal(reply.error, expected, name);
  }
});

test('odd but well-formed messages still get their value', async () => {
  const cases = [
    ['arguments as an object, not text', '({ cmd: "get_settings", args: { any: 1 } })'],
    ['bytes that are not numbers', '({ cmd: "get_settings", bytes: ["a", null, {}, -5, 1e12] })'],
    ['a large sparse byte array', '({ cmd: "get_settings", bytes: new Array(200000) })'],
  ];
  for (const [name, build] of cases) {
    const reply = await post(build);
    assert.equal(reply.ok, true, `${name}: ${JSON.stringify(reply)}`);
    assert.equal(typeof JSON.parse(reply.value), 'object', name);
  }
  const initialize = await driver.invoke('initialize');
  assert.equal(initialize.ok, true, 'the bridge still answers after the malformed messages');
});

test('an inline event-handler attribute injected into the page does not run', async () => {
  const outcome = await driver.runAsync(`
    const violation = new Promise((done) =>
      document.addEventListener('securitypolicyviolation', (e) => done(e.violatedDirective), { once: true }));
    const holder = document.createElement('div');
    holder.innerHTML = '<img src="halvek://localhost/no-such-image.png" onerror="window.__handlerRan = true">';
    document.body.appendChild(holder);
    const directive = await Promise.race([violation, new Promise((done) => setTimeout(() => done(null), 3000))]);
    await new Promise((done) => setTimeout(done, 300));
    holder.remove();
    return { ran: window.__handlerRan === true, directive };`);
  assert.equal(outcome.ran, false);
  assert.match(String(outcome.directive), /^script-src/);
});
