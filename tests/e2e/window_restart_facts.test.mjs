// After a restart the real window says what the records hold, not what the
// newest page of events or this run's memory happens to hold: a cut recorded
// long ago, a cut only the kept view of the chain can show, a failed scan, a
// baseline only, a manifest deleted while stopped, an earlier session's
// result, changes found before the restart and a folder lost with its
// manifest. And the Event Log reads the chain again when shown.
// Each state has a home of its own: a first run through the window, files
// edited while the program is stopped, then a second start.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  WindowDriver, answerFinished, programPath, recordedExitStatus, shutDown, statusWrapper, temporaryHome, waitFor, waitForPage, paintSettled, showView,
} from './window_driver.mjs';

const program = programPath();
const shotsDir = process.env.OSTRIVAN_SCREENSHOTS ? join(process.env.OSTRIVAN_SCREENSHOTS, 'facts') : null;

// The all-clear words that a state with something wrong, or nothing compared,
// must never show.
const ALL_CLEAR = ['All Systems Secure', 'All Files Verified', 'Your files are secure'];
const CHAIN_CLEAR = ['Chain intact - no tampering detected', 'All events are cryptographically linked and unmodified'];

// One program with its own home and protected folders, started and restarted
// through the window.
class Scene {
  constructor(folders) {
    this.home = temporaryHome();
    this.statusFile = join(this.home.root, 'exit-status');
    this.folders = Object.fromEntries(folders.map((name) => [name, join(this.home.root, 'work', name)]));
    this.dataDir = join(this.home.env.XDG_DATA_HOME, 'ostrivan', 'OstrivanHalvek', 'data');
    this.env = {
      ...process.env, ...this.home.env, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1',
      OSTRIVAN_PROGRAM: program, OSTRIVAN_STATUS_FILE: this.statusFile,
    };
    for (const folder of Object.values(this.folders)) {
      mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, 'a.txt'), 'alpha');
      writeFileSync(join(folder, 'b.txt'), 'beta');
    }
  }

  async open() {
    this.driver = await WindowDriver.start(this.env);
    await this.driver.open(statusWrapper, ['--automation']);
    await waitForPage(this.driver);
    await this.show('/');
    await waitFor('the start-up', () => this.driver.run("return !!document.querySelector('.sidebar [data-overall]');"));
    // The start-up check has answered and the facts were read after it.
    await waitFor('the facts', () => this.driver.run("return !document.querySelector('.sidebar').innerText.includes('Verifying');"));
  }

  // Protects every folder of the scene, in order.
  async protect() {
    for (const folder of Object.values(this.folders)) await this.call('add_protected_path', { path: folder });
  }

  async restart(whileStopped = () => {}) {
    await this.driver.close();
    assert.equal(await recordedExitStatus(this.statusFile), '0');
    await this.driver.stop();
    rmSync(this.statusFile, { force: true });
    whileStopped();
    await this.open();
  }

  async call(cmd, args = {}) {
    const reply = await this.driver.invoke(cmd, args);
    assert.equal(reply.ok, true, `${cmd}: ${JSON.stringify(reply)}`);
    return reply.value;
  }

  show(hash) {
    return showView(this.driver, hash);
  }

  read(name) {
    return JSON.parse(readFileSync(join(this.dataDir, name), 'utf8'));
  }

  write(name, value) {
    writeFileSync(join(this.dataDir, name), JSON.stringify(value, null, 2));
  }

  record(folder) {
    return this.read('protected_paths.json').find((r) => r.path === this.folders[folder]);
  }

  mainText() {
    return this.driver.run("return document.querySelector('main').innerText;");
  }

  sidebarText() {
    return this.driver.run("return document.querySelector('.sidebar [data-overall]').closest('.card-elevated').innerText;");
  }

  // The headline of every view: the sidebar's status, the Dashboard's card,
  // the Integrity Check's banner, the Event Log's chain card.
  async headlines() {
    const text = (selector) => this.driver.run(`return document.querySelector(${JSON.stringify(selector)})?.innerText.trim().split('\\n').filter(Boolean).slice(0, 2).join(' / ') ?? null;`);
    await this.show('/');
    const sidebar = await this.driver.run("return document.querySelector('.sidebar [data-overall]').innerText.trim();");
    const dashboard = await text('[data-integrity-card]');
    await this.show('/integrity');
    const integrity = await text('[data-banner]');
    await this.show('/events');
    const events = await text('main h3 + p') === null ? null
      : await this.driver.run("const h = document.querySelector('main h3'); return `${h.innerText.trim()} / ${h.nextElementSibling.innerText.trim()}`;");
    return { sidebar, dashboard, integrity, events };
  }

  // What no view may claim in the state at hand.
  async noViewClaims(claims) {
    for (const hash of ['/', '/files', '/integrity', '/events']) {
      await this.show(hash);
      const text = `${await this.sidebarText()}\n${await this.mainText()}`;
      for (const claim of claims) assert.ok(!text.includes(claim), `${hash} claims "${claim}":\n${text}`);
    }
  }

  // Every view at both sizes, in the state just prepared.
  async saveViews(stage) {
    if (!shotsDir) return;
    mkdirSync(shotsDir, { recursive: true });
    const views = [['dashboard', '/'], ['protected-files', '/files'], ['integrity-check', '/integrity'], ['event-log', '/events'], ['settings', '/settings']];
    for (const [width, height] of [[1280, 800], [900, 600]]) {
      await this.driver.windowRect({ width, height });
      for (const [name, hash] of views) {
        await this.show(hash);
        await this.driver.run("document.querySelector('main').scrollTop = 0;");
        await paintSettled();
        writeFileSync(join(shotsDir, `${stage}-${name}-${width}x${height}.png`), await this.driver.screenshot());
      }
    }
    await this.driver.windowRect({ width: 1280, height: 800 });
    writeFileSync(join(shotsDir, `${stage}-headlines.json`), `${JSON.stringify(await this.headlines(), null, 2)}\n`);
  }

  async end() {
    await shutDown(this.driver, this.statusFile, this.home);
    this.driver = null;
  }
}

const open = [];
async function scene(folders = ['ledger']) {
  const s = new Scene(folders);
  open.push(s);
  await s.open();
  await s.protect();
  return s;
}

after(async () => {
  for (const s of open) if (s.driver) await s.end();
});

// The chain file without its newest `count` events.
function cutHead(s, count) {
  s.write('event_chain.json', s.read('event_chain.json').slice(0, -count));
}

test('a baseline only: "Baseline recorded" right after it and after a restart, never verified or secure', async () => {
  const s = await scene();
  // Through the page's own button, so that the page reads the facts after it.
  await s.show('/');
  await s.driver.click('main button[data-action="scan"]');
  await answerFinished(s.driver, 'dashboard:scan');
  await waitFor('the baseline in the sidebar', async () => /Baseline recorded/.test(await s.sidebarText()));
  await s.noViewClaims(ALL_CLEAR);
  await s.restart();
  assert.match(await s.sidebarText(), /Baseline recorded/);
  await s.show('/integrity');
  assert.match(await s.mainText(), /Baseline Recorded/);
  await s.noViewClaims(ALL_CLEAR);
  await s.saveViews('baseline-only');
  await s.end();
});

test('an earlier session\'s result: said as what the last scan found then, with its time, not as the files now', async () => {
  const s = await scene();
  await s.call('scan_integrity');
  await s.call('scan_integrity');
  await s.restart(() => writeFileSync(join(s.folders.ledger, 'a.txt'), 'alpha, changed while stopped'));
  assert.match(await s.sidebarText(), /Verified at last scan/);
  await s.show('/integrity');
  assert.match(await s.mainText(), /Verified at Last Scan/);
  assert.match(await s.mainText(), /The last scan \(.+\) found no changes/);
  await s.noViewClaims(ALL_CLEAR);
  await s.saveViews('earlier-result');
  await s.end();
});

test('the Event Log reads the chain again when shown: events cut while it runs are gone from its list and length', async () => {
  const s = await scene();
  await s.call('scan_integrity');
  await s.restart();
  // A scan through the page's own button, so the page has read what it did.
  await s.show('/integrity');
  await s.driver.click('main button[data-action="scan"]');
  await answerFinished(s.driver, 'integrity:scan');
  const chainLength = () => s.driver.run("return Number(document.querySelector('[data-chain-length]').textContent.replace(/,/g, ''));");
  await s.show('/events');
  await waitFor('the chain length', async () => (await chainLength()) === s.read('event_chain.json').length);
  await s.show('/');
  const chain = s.read('event_chain.json');
  cutHead(s, 2);
  await s.show('/events');
  await waitFor('the length the file holds', async () => (await chainLength()) === (await s.call('get_events', { limit: 1 })).total);
  assert.ok((await chainLength()) < chain.length, 'the length is the file\'s now, not the one loaded before');
  const ids = await s.driver.run("return [...document.querySelectorAll('[data-event-id]')].map((e) => e.dataset.eventId);");
  for (const cut of chain.slice(-2)) assert.ok(!ids.includes(cut.id), `the cut event ${cut.id} is still listed`);
  await s.noViewClaims(['All events are cryptographically linked and unmodified', 'Chain intact - no tampering detected']);
  await s.end();
});

test('a cut and a folder\'s alert older than every loaded event still read as recorded after a restart', async () => {
  const s = await scene(['ledger', 'vault']);
  await s.call('scan_integrity');
  await s.call('scan_integrity');
  // Two events cut while it runs: the check finds and records it.
  cutHead(s, 2);
  const check = await s.driver.invoke('verify_event_chain');
  assert.ok(!check.ok || check.value?.valid === false, JSON.stringify(check));
  await waitFor('the recorded cut', () => s.read('event_chain.json').some((e) => e.event_type === 'security_alert' && e.data?.chain === 'cut'));
  // The vault goes: its scan records the folder not found.
  rmSync(s.folders.vault, { recursive: true, force: true });
  await s.call('scan_path', { pathId: s.record('vault').id });
  // More than a page of newer events after both records: each check of the
  // chain records one.
  for (let i = 0; i < 60; i++) await s.call('verify_event_chain');
  const chain = s.read('event_chain.json');
  const newest = chain.slice(-50);
  assert.ok(!newest.some((e) => e.event_type === 'security_alert'), 'both records are older than the newest 50 events');
  await s.restart();
  await s.noViewClaims([...ALL_CLEAR, ...CHAIN_CLEAR, 'Files changed']);
  await s.show('/');
  const side = await s.sidebarText();
  assert.match(side, /Integrity Alert/);
  assert.match(side, /Event chain cut/);
  assert.match(side, /1 folder not found/);
  await s.show('/files');
  assert.match(await s.mainText(), /Folder not found/);
  await s.saveViews('cut-aged-out');
  await s.end();
});

test('a cut the chain cannot show on its own (events cut from its end while stopped): the kept view finds it, the page says so', async () => {
  const s = await scene();
  await s.call('scan_integrity');
  await s.call('scan_integrity');
  await s.restart(() => cutHead(s, 3));
  await s.noViewClaims([...ALL_CLEAR, ...CHAIN_CLEAR]);
  await s.show('/');
  assert.match(await s.sidebarText(), /Integrity Alert/);
  assert.match(await s.sidebarText(), /Event chain cut/);
  await s.saveViews('cut-while-stopped');
  // Still told once its record is older than every loaded event, and once
  // checks since have passed.
  for (let i = 0; i < 60; i++) await s.driver.invoke('verify_event_chain');
  await s.restart();
  await s.noViewClaims([...ALL_CLEAR, ...CHAIN_CLEAR]);
  await s.show('/');
  assert.match(await s.sidebarText(), /Event chain cut/);
  await s.end();
});

test('a failed scan after a restart: the folder says its scan failed, with its error and time; no all-clear', async () => {
  const s = await scene();
  await s.call('scan_integrity');
  await s.call('scan_integrity');
  const shortage = 'IO error: Too many open files (os error 24)';
  const shim = process.env.OSTRIVAN_FAULT_SHIM;
  if (shim) {
    // A run where the folder can't be opened for want of descriptors: its scan fails.
    await s.restart(() => Object.assign(s.env, { LD_PRELOAD: shim, OH_FAIL_OPEN_PATH: s.folders.ledger }));
    const [result] = await s.call('scan_integrity');
    assert.equal(result.status, 'unknown', JSON.stringify(result));
    await s.restart(() => { delete s.env.LD_PRELOAD; delete s.env.OH_FAIL_OPEN_PATH; });
  } else {
    // Without the shim, what such a scan leaves in the record: no outcome,
    // its error and time, the last good scan's figures kept.
    const failedAt = new Date().toISOString();
    await s.restart(() => s.write('protected_paths.json', s.read('protected_paths.json').map((r) => ({
      ...r, status: 'unknown', last_scan_error: shortage, last_failed_scan: failedAt,
    }))));
  }
  const record = s.record('ledger');
  assert.equal(record.last_scan_error, shortage);
  assert.match(await s.sidebarText(), /Last scan failed/);
  await s.show('/files');
  const card = await s.mainText();
  assert.match(card, /Scan failed/);
  assert.ok(card.includes(`got no outcome: ${shortage}`), card);
  // Its figures are those of the last good scan, which did run.
  assert.doesNotMatch(card, /Not scanned yet|No figures before the first scan/);
  await s.show('/integrity');
  const banner = await s.driver.run("return document.querySelector('[data-banner]').innerText;");
  assert.match(banner, /Last Scan Failed/);
  assert.ok(banner.includes(`Scan of ${s.folders.ledger} failed`) && banner.includes(shortage), banner);
  await s.noViewClaims(ALL_CLEAR);
  await s.saveViews('scan-failed');
  await s.end();
});

test('a manifest deleted while stopped, with and without its folder: named as a missing baseline, never verified', async () => {
  const s = await scene(['ledger', 'vault']);
  await s.call('scan_integrity');
  await s.call('scan_integrity');
  await s.restart(() => {
    rmSync(join(s.dataDir, 'manifests'), { recursive: true, force: true });
    rmSync(s.folders.vault, { recursive: true, force: true });
  });
  await s.show('/files');
  const cards = await s.mainText();
  assert.equal(cards.match(/Baseline missing/g)?.length >= 2, true, cards);
  assert.doesNotMatch(cards, /\bVerified\b/);
  assert.doesNotMatch(cards, /0 Directories/);
  await s.show('/');
  assert.match(await s.sidebarText(), /Integrity Alert/);
  await s.noViewClaims([...ALL_CLEAR, 'File modifications detected']);
  await s.saveViews('manifest-deleted');
  // Scanned in that state and started again: the folder back without its
  // baseline and the one still gone are told as what they are.
  await s.call('scan_integrity');
  await s.restart();
  await s.noViewClaims(ALL_CLEAR);
  // The vault's alert and card: no files were found, and back unchanged it
  // would scan compromised (its baseline is gone), not verified.
  const vaultSays = async (hash, rows) => {
    await s.show(hash);
    return s.driver.run(`return [...document.querySelectorAll(${JSON.stringify(rows)})].map((e) => e.innerText).filter((t) => t.includes(${JSON.stringify(s.folders.vault)})).join(' | ');`);
  };
  const alert = await vaultSays('/events', '[data-event-id]');
  assert.match(alert, /not found/);
  assert.doesNotMatch(alert, /the files found became its new baseline/);
  const card = await vaultSays('/files', '[data-folder-card]');
  assert.match(card, /Folder not found/);
  assert.doesNotMatch(card, /scans verified again once it is back unchanged/);
  await s.saveViews('folder-lost-with-manifest');
  await s.end();
});

test('changes found before a restart: the lists say where they are, never "No scan yet" under the alert', async () => {
  const s = await scene();
  await s.call('scan_integrity');
  writeFileSync(join(s.folders.ledger, 'a.txt'), 'alpha, edited');
  rmSync(join(s.folders.ledger, 'b.txt'));
  await s.call('scan_integrity');
  await s.restart();
  await s.show('/integrity');
  const text = await s.mainText();
  assert.match(text, /Integrity Violations Detected/);
  assert.doesNotMatch(text, /No scan yet/);
  assert.doesNotMatch(text, /The last scan found no changed files/);
  await s.noViewClaims(ALL_CLEAR);
  await s.saveViews('changes-before-restart');
  await s.end();
});
