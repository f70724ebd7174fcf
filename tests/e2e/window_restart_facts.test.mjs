// After a restart the real window says what the records hold, not what the
// newest page of events or this run's memory happens to hold: a cut recorded
// long ago, a failed scan, a baseline only and a manifest deleted while the
// program was stopped. And the Event Log reads the chain again when shown.
// Each state is prepared by a first run through the window, files edited while
// the program is stopped, then a second start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  WindowDriver, programPath, recordedExitStatus, shutDown, statusWrapper, temporaryHome, waitFor, waitForPage, paintSettled, showView,
} from './window_driver.mjs';

const program = programPath();
const home = temporaryHome();
const statusFile = join(home.root, 'exit-status');
const folder = join(home.root, 'work', 'ledger');
const dataDir = join(home.env.XDG_DATA_HOME, 'ostrivan', 'OstrivanHalvek', 'data');
const shotsDir = process.env.OSTRIVAN_SCREENSHOTS ? join(process.env.OSTRIVAN_SCREENSHOTS, 'facts') : null;
const env = {
  ...process.env, ...home.env, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1',
  OSTRIVAN_PROGRAM: program, OSTRIVAN_STATUS_FILE: statusFile, OSTRIVAN_TEST_FOLDER: folder,
};
let driver;

const readData = (name) => JSON.parse(readFileSync(join(dataDir, name), 'utf8'));
const mainText = () => driver.run("return document.querySelector('main').innerText;");
const sidebarText = () => driver.run("return document.querySelector('.sidebar [data-overall]').closest('.card-elevated').innerText;");
const show = (hash) => showView(driver, hash);
const call = async (cmd, args = {}) => {
  const reply = await driver.invoke(cmd, args);
  assert.equal(reply.ok, true, `${cmd}: ${JSON.stringify(reply)}`);
  return reply.value;
};

async function startedUp() {
  await waitForPage(driver);
  await show('/');
  await waitFor('the start-up', () => driver.run("return !!document.querySelector('.sidebar [data-overall]');"));
}

async function openWindow() {
  driver = await WindowDriver.start(env);
  await driver.open(statusWrapper, ['--automation']);
  await startedUp();
}

async function restart(whileStopped = () => {}) {
  await driver.close();
  assert.equal(await recordedExitStatus(statusFile), '0');
  await driver.stop();
  rmSync(statusFile, { force: true });
  whileStopped();
  await openWindow();
}

// Every view at both sizes, in the state just prepared.
async function saveViews(stage) {
  if (!shotsDir) return;
  mkdirSync(shotsDir, { recursive: true });
  const views = [['dashboard', '/'], ['protected-files', '/files'], ['integrity-check', '/integrity'], ['event-log', '/events'], ['settings', '/settings']];
  for (const [width, height] of [[1280, 800], [900, 600]]) {
    await driver.windowRect({ width, height });
    for (const [name, hash] of views) {
      await show(hash);
      await driver.run("document.querySelector('main').scrollTop = 0;");
      await paintSettled();
      writeFileSync(join(shotsDir, `${stage}-${name}-${width}x${height}.png`), await driver.screenshot());
    }
  }
  await driver.windowRect({ width: 1280, height: 800 });
}

// What no view may claim in the state at hand.
async function noViewClaims(claims) {
  for (const hash of ['/', '/files', '/integrity', '/events']) {
    await show(hash);
    const text = `${await sidebarText()}\n${await mainText()}`;
    for (const claim of claims) assert.ok(!text.includes(claim), `${hash} claims "${claim}":\n${text}`);
  }
}

before(async () => {
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'a.txt'), 'alpha');
  writeFileSync(join(folder, 'b.txt'), 'beta');
  await openWindow();
  await call('add_protected_path', { path: folder });
});

after(() => shutDown(driver, statusFile, home));

test('a baseline only, after a restart: "Baseline recorded", never "All Files Verified" or "secure"', async () => {
  await call('scan_integrity');
  await restart();
  await show('/');
  assert.match(await sidebarText(), /Baseline recorded/);
  await show('/integrity');
  assert.match(await mainText(), /Baseline Recorded/);
  await noViewClaims(['All Files Verified', 'Your files are secure', 'All Systems Secure']);
  await saveViews('baseline-only');
});

test('the Event Log reads the chain again when shown: events cut while it runs are gone from its length', async () => {
  await call('scan_integrity');
  await show('/events');
  await waitFor('the chain length', async () => (await driver.run("return document.querySelector('[data-chain-length]').textContent;")) !== '-');
  await show('/');
  const chain = readData('event_chain.json');
  writeFileSync(join(dataDir, 'event_chain.json'), JSON.stringify(chain.slice(0, -2), null, 2));
  await show('/events');
  await waitFor('the length the file holds', async () => {
    const total = (await call('get_events', { limit: 1 })).total;
    return Number((await driver.run("return document.querySelector('[data-chain-length]').textContent;")).replace(/,/g, '')) === total;
  });
  const ids = await driver.run("return [...document.querySelectorAll('[data-event-id]')].map((e) => e.dataset.eventId);");
  for (const cut of chain.slice(-2)) assert.ok(!ids.includes(cut.id), `the cut event ${cut.id} is still listed`);
});

test('a cut recorded long ago, older than every loaded event, still reads as recorded after a restart', async () => {
  // Two events cut from the head while stopped: the start finds and records it.
  await restart(() => {
    const chain = readData('event_chain.json');
    writeFileSync(join(dataDir, 'event_chain.json'), JSON.stringify(chain.slice(0, -2), null, 2));
  });
  await waitFor('the recorded cut', () => readData('event_chain.json').some((e) => e.event_type === 'security_alert' && e.data?.chain === 'cut'));
  // More than a page of newer events after the record.
  for (let i = 0; i < 30; i++) await call('scan_path', { pathId: readData('protected_paths.json')[0].id });
  await restart();
  await noViewClaims(['All Systems Secure', 'Chain intact - no tampering detected', 'All events are cryptographically linked and unmodified']);
  await show('/');
  assert.match(await sidebarText(), /Integrity Alert/);
  assert.match(await sidebarText(), /Event chain cut/);
  await saveViews('cut-aged-out');
});

test('a failed scan after a restart: the folder says its scan failed, with its error; no "All Files Verified"', async () => {
  chmodSync(folder, 0o000);
  try {
    await call('scan_integrity');
  } finally {
    chmodSync(folder, 0o755);
  }
  chmodSync(folder, 0o000);
  try {
    await restart();
    await show('/files');
    assert.match(await mainText(), /Scan failed/);
    assert.match(await mainText(), /got no outcome/);
    await noViewClaims(['All Systems Secure', 'All Files Verified']);
    await saveViews('scan-failed');
  } finally {
    chmodSync(folder, 0o755);
  }
});

test('a manifest deleted while stopped: named as a missing baseline, not "Verified", no "All Systems Secure"', async () => {
  await call('scan_integrity');
  await restart(() => {
    for (const name of readdirSync(dataDir)) if (/manifest/i.test(name)) rmSync(join(dataDir, name), { recursive: true, force: true });
  });
  await show('/files');
  assert.match(await mainText(), /Baseline missing/);
  await noViewClaims(['All Systems Secure', 'All Files Verified', 'File modifications detected']);
  await saveViews('manifest-deleted');
});
