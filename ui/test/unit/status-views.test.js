// What the views say about the overall status, a folder never scanned, a first
// scan and the chain check, rendered from store states as the actions leave them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Store } from '../../src/store.js';
import { App } from '../../src/app.js';
import { Sidebar } from '../../src/views/sidebar.js';
import { DashboardView } from '../../src/views/dashboard.js';
import { ProtectedFilesView } from '../../src/views/protected-files.js';
import { IntegrityCheckView } from '../../src/views/integrity-check.js';
import { EventLogView } from '../../src/views/event-log.js';
import { icons } from '../../src/icons.js';
import { chainCheckFrom } from '../../src/chain-check.js';
import { formatDate } from '../../src/format.js';

// The facts the native side states for the given records, each folder's
// member laid over what its record says.
function factsOf(records, folders = {}, chain = {}) {
  return {
    folders: records.map((r) => ({
      id: r.id, path: r.path, status: r.status, status_at: r.last_scan, file_count: r.file_count, first_scan_only: false,
      baseline: r.last_scan ? 'intact' : 'none', failed_scan: null,
      compromise: r.status === 'compromised' ? { reason: 'changed', event_id: `alert-${r.id}`, sequence: 5, timestamp: r.last_scan, changed_files_total: null, modified_files: 0, deleted_files: 0 } : null,
      ...folders[r.id],
    })),
    last_full_scan: null,
    chain: { length: 9, recorded_finding: null, start_finding: null, verification: 'not_run', intact: true, ...chain },
  };
}

function storeWith(partial) {
  const store = new Store();
  store.setState({ loading: false, ...partial });
  return store;
}

// The visible text of a rendered view, tags removed.
const textOf = (html) => html.replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ');
const HOURS_AGO = (h) => new Date(Date.now() - h * 3600 * 1000).toISOString();
const added = { id: 'a', path: '/srv/new', added_at: HOURS_AGO(1), last_scan: null, file_count: 0, status: 'unknown', merkle_root: null };
const compromised = { id: 'c', path: '/srv/app', added_at: HOURS_AGO(5), last_scan: HOURS_AGO(2), file_count: 30, status: 'compromised', merkle_root: 'ab'.repeat(32), directory_count: 2, total_size: 900 };
const verified = { ...compromised, id: 'v', path: '/srv/docs', status: 'verified' };

// The Dashboard's "Status" tile: its word and the path data of its icon.
function statusTile(html) {
  const tile = html.slice(html.lastIndexOf('<div class="stat-card">'));
  return { word: /<p class="stat-value[^"]*">([^<]*)<\/p>\s*<p class="stat-label">Status<\/p>/.exec(tile)?.[1], tile };
}

test('a restart with a compromised folder: the alert state and the folder\'s last scan everywhere', () => {
  const store = storeWith({ protectedPaths: [compromised, verified], integrityStatus: 'unknown', lastScanTime: null });
  const side = new Sidebar(store, null).render();
  assert.ok(side.includes('>Integrity Alert</span>'));
  assert.ok(side.includes(`Last scan: ${new Date(compromised.last_scan).toLocaleString()}`));
  const dash = new DashboardView(store).render();
  const { word, tile } = statusTile(dash);
  assert.equal(word, 'Alert');
  assert.ok(tile.includes(icons.shieldAlert.slice(4)), 'the alert tile has the alert icon');
  assert.ok(!tile.includes('M9 12l2 2 4-4'), 'not the shield with the tick');
  assert.ok(dash.includes('>2 hours ago</p>'), 'Last Scan is the newest folder scan, not "Never"');
  assert.ok(dash.includes('<p class="font-semibold">Integrity Alert</p>'));
  const banner = textOf(new IntegrityCheckView(store).render());
  assert.ok(banner.includes('Integrity Violations Detected'));
  assert.ok(banner.includes('found changed files in 1 folder; its alert is in the Event Log'), 'no rows to review below');
  assert.ok(banner.includes('Open the alerts in the Event Log'), 'the banner leads there');
  assert.ok(banner.includes('No scan in this session'));
});

test('nothing protected, or a folder never scanned, is never called secure', () => {
  const cases = [
    ['nothing protected', { protectedPaths: [] }, 'No protected folders', 'No folders', 'No Protected Folders'],
    ['nothing protected after this run\'s scan', { protectedPaths: [], integrityStatus: 'verified', lastScanTime: HOURS_AGO(0), scanResults: [] }, 'No protected folders', 'No folders', 'No Protected Folders'],
    ['an unscanned folder added after a scan', { protectedPaths: [verified, added], integrityStatus: 'verified', lastScanTime: HOURS_AGO(0) }, 'Not scanned yet', 'Not scanned', 'Not Scanned Yet'],
    ['an unscanned folder alone', { protectedPaths: [added] }, 'Not scanned yet', 'Not scanned', 'Not Scanned Yet'],
  ];
  for (const [what, partial, sidebar, stat, title] of cases) {
    const store = storeWith(partial);
    const html = new App(store, { currentView: 'dashboard' }, null).render();
    for (const view of [html, new IntegrityCheckView(store).render()]) {
      for (const claim of ['Secure', 'All Files Verified', 'No integrity violations detected']) assert.ok(!textOf(view).includes(claim), `${what}: ${claim}`);
    }
    assert.ok(new Sidebar(store, null).render().includes(`>${sidebar}</span>`), what);
    const dash = new DashboardView(store).render();
    assert.equal(statusTile(dash).word, stat, what);
    assert.ok(dash.includes(`<p class="font-semibold">${title}</p>`), what);
    assert.ok(new IntegrityCheckView(store).render().includes(`>${title}</h2>`), what);
  }
  const some = textOf(new DashboardView(storeWith({ protectedPaths: [verified, added] })).render());
  assert.ok(some.includes('1 folder not scanned yet'));
});

test('a folder never scanned reads "Not scanned yet" in place of its zero figures, and has no raw status', () => {
  const store = storeWith({ protectedPaths: [added] });
  const dash = new DashboardView(store).render();
  assert.ok(dash.includes('>Not scanned yet</p>'));
  assert.ok(!dash.includes('0 files'));
  assert.ok(!dash.includes('>unknown</span>'), 'no raw "unknown" badge');
  assert.ok(dash.includes('<span class="badge badge-info">not scanned</span>'));
  const card = new ProtectedFilesView(store).render();
  assert.ok(card.includes('Not scanned yet'));
  for (const zero of ['0 files monitored', '0 Bytes', '>0</p>']) assert.ok(!card.includes(zero), zero);
  assert.ok(textOf(new IntegrityCheckView(store).render()).includes('/srv/new Not scanned yet'), 'its merkle root');
  // Scanned folders keep their figures.
  const scanned = new ProtectedFilesView(storeWith({ protectedPaths: [verified] })).render();
  assert.ok(scanned.includes('30 files monitored') && scanned.includes('900 Bytes'));
  const one = { ...verified, file_count: 1 };
  assert.ok(new ProtectedFilesView(storeWith({ protectedPaths: [one] })).render().includes('>1 file monitored</p>'));
  assert.ok(new DashboardView(storeWith({ protectedPaths: [one] })).render().includes('>1 file</p>'));
});

test('a first scan reads as a recorded baseline, with no changes listed', () => {
  const baseline = {
    path_id: 'a', path: '/srv/new', status: 'verified', total_files: 30, verified_files: 0, modified_files: 0, new_files: 30, deleted_files: 0,
    merkle_root: 'cd'.repeat(32), scan_duration_ms: 12, errors: [], changed_files_truncated: false, baseline: true,
    changed_files: Array.from({ length: 30 }, (_, i) => ({ path: `f${i}`, change: 'new', previous_hash: null, current_hash: 'ef'.repeat(32) })),
  };
  const record = { ...added, last_scan: HOURS_AGO(0), status: 'verified', file_count: 30 };
  const store = storeWith({
    protectedPaths: [record], facts: factsOf([record], { a: { first_scan_only: true } }),
    integrityStatus: 'verified', lastScanTime: HOURS_AGO(0), scanResults: [baseline],
  });
  const integrity = new IntegrityCheckView(store).render();
  const text = textOf(integrity);
  assert.ok(integrity.includes('>Baseline Recorded</h2>'));
  assert.ok(text.includes('Baseline recorded: 30 files.'));
  for (const claim of ['All Files Verified', 'Your files are secure']) assert.ok(!text.includes(claim), claim);
  assert.equal((integrity.match(/data-changed-file=/g) ?? []).length, 0, 'no baseline file is a change');
  assert.ok(integrity.includes('data-changes-baseline>Baseline recorded: 30 files<'), 'the list says what was recorded');
  assert.ok(!text.includes('The last scan found no changed files'));
  const figures = Object.fromEntries([...integrity.matchAll(/data-figure="(\w+)">([^<]*)</g)].map((m) => [m[1], m[2]]));
  assert.deepEqual({ ...figures, duration: undefined }, { total: '30', verified: '0', modified: '0', added: '0', deleted: '0', baseline: '30', duration: undefined });
  const dash = new DashboardView(store).render();
  assert.ok(dash.includes('<p class="font-semibold">Baseline Recorded</p>'));
  assert.ok(!dash.includes('All Files Verified'));
  // The folder's row says what happened, in the same words.
  assert.match(dash, />Baseline recorded, 30 files<\/p>[\s\S]*?<span class="badge badge-info">baseline<\/span>/);
  const row = dash.slice(dash.indexOf('data-folder-row'), dash.indexOf('data-action="remove-path"', dash.indexOf('data-folder-row')));
  assert.ok(!row.includes('verified'), 'nothing was verified yet');

  // Beside a folder that was compared, the baseline is still named.
  const rescan = { ...baseline, path_id: 'v', baseline: undefined, verified_files: 30, new_files: 0, changed_files: [] };
  const mixed = textOf(new IntegrityCheckView(storeWith({ protectedPaths: [verified], scanResults: [baseline, rescan] })).render());
  assert.ok(mixed.includes('Baseline recorded: 30 files in 1 new folder; the other folders were verified unchanged.'));
});

test('the chain card says when it was verified; a failed check marks the event it refused', () => {
  const at = new Date(Date.now() - 3 * 60 * 1000).toISOString();
  const events = [
    { id: 'e3', sequence: 3, timestamp: at, event_type: 'chainverified', severity: 'critical', message: 'Event chain verification: FAILED', has_signature: true },
    { id: 'e2', sequence: 2, timestamp: at, event_type: 'scancompleted', severity: 'info', message: 'Scan completed: 1 paths, 3 total files', has_signature: true },
    { id: 'e1', sequence: 1, timestamp: at, event_type: 'pathadded', severity: 'info', message: 'Added protected path: /srv/app', has_signature: true },
  ];
  const check = chainCheckFrom({ valid: false, first_invalid_sequence: 1, errors: ['Event e1 (seq 1): Hash verification failed'] }, at);
  const store = storeWith({ chainStatus: 'invalid', chainCheck: check, events, eventsTotal: 3 });
  const log = new EventLogView(store).render();
  const rows = Object.fromEntries([...log.matchAll(/data-event-id="(\w+)"(.*?)data-event-mark>[\s\S]*?<span>(\w+)<\/span>/gs)].map((m) => [m[1], m[3]]));
  assert.deepEqual(rows, { e3: 'Signed', e2: 'Signed', e1: 'Invalid' });
  assert.ok(log.includes('data-event-id="e1" data-event-invalid'));
  assert.ok(textOf(log).includes('Failed 3 minutes ago - first invalid event #1'));
  // The signed message as it was stored, byte for byte.
  assert.ok(log.includes('<p class="text-sm text-ostrivan-text-secondary mb-2 break-words" data-event-message>Scan completed: 1 paths, 3 total files</p>'));
  for (const html of [new DashboardView(store).render(), new IntegrityCheckView(store).render()]) {
    assert.ok(textOf(html).includes('Failed 3 minutes ago - first invalid event #1'));
  }

  const atStart = chainCheckFrom({ valid: true, errors: [] }, at, true);
  const ok = storeWith({ chainStatus: 'valid', chainCheck: atStart, events, eventsTotal: 3 });
  const dash = textOf(new DashboardView(ok).render());
  assert.match(dash, /Event Chain Verified Verified at start, \d\d:\d\d/);
  assert.ok(!new EventLogView(ok).render().includes('data-event-invalid'));

  const busy = textOf(new DashboardView(storeWith({ chainStatus: 'verifying', chainCheck: atStart })).render());
  assert.match(busy, /Verifying Event Chain Checking the hash and link of every event/);
});

test('a FAILED chain check turns the sidebar, the Status tile and both banners to the alert, saying why', () => {
  const check = chainCheckFrom({ valid: false, first_invalid_sequence: 4, errors: ['Event e4 (seq 4): Hash verification failed'] }, HOURS_AGO(0));
  const cases = [
    // [what, partial, reasons, banner title, banner text, dashboard text]
    ['every folder verified', { protectedPaths: [verified] }, ['Event chain failed verification'],
      'Event Chain Verification Failed', 'The event chain failed verification: Event e4 (seq 4): Hash verification failed.', 'Event chain failed verification'],
    ['a compromised folder as well', { protectedPaths: [verified, compromised] }, ['1 folder compromised', 'Event chain failed verification'],
      'Integrity Violations Detected', 'found changed files in 1 folder; its alert is in the Event Log. The event chain failed verification',
      'File modifications detected. Event chain failed verification'],
  ];
  for (const [what, partial, reasons, title, bannerText, dashText] of cases) {
    const store = storeWith({ ...partial, chainStatus: 'invalid', chainCheck: check });
    const side = new Sidebar(store, null).render();
    assert.ok(side.includes('>Integrity Alert</span>'), what);
    assert.deepEqual([...side.matchAll(/data-alert-reason>([^<]*)</g)].map((m) => m[1]), reasons, what);
    const dash = new DashboardView(store).render();
    assert.equal(statusTile(dash).word, 'Alert', what);
    assert.ok(textOf(dash).includes(`Integrity Alert ${dashText}`), what);
    const integrity = new IntegrityCheckView(store).render();
    assert.ok(integrity.includes(`>${title}</h2>`), what);
    assert.ok(textOf(integrity).includes(bannerText), what);
    // The way leads to the event the check refused, not to the alerts.
    assert.ok(integrity.includes('data-action="show-chain-failure"'), what);
    for (const html of [side, dash, integrity]) assert.ok(!textOf(html).includes('Secure'), what);
  }
});

test('a folder not found reads as an alert on every view, its card saying so, also after a restart', () => {
  const goneResult = {
    path_id: 'c', path: '/srv/app', status: 'compromised', total_files: 0, verified_files: 0, modified_files: 0, new_files: 0, deleted_files: 30,
    merkle_root: null, scan_duration_ms: 1, errors: ['Path not found: /srv/app'], changed_files_truncated: false,
    changed_files: Array.from({ length: 30 }, (_, i) => ({ path: `f${String(i).padStart(2, '0')}`, change: 'deleted', previous_hash: 'ab'.repeat(32), current_hash: null })),
  };
  const alert = {
    id: 'al', sequence: 5, timestamp: HOURS_AGO(1.9), event_type: 'securityalert', severity: 'critical', message: 'Integrity violation detected in: /srv/app', has_signature: true,
    data: { deleted_files: 30, modified_files: 0, path: '/srv/app', changed_files: [], changed_files_total: 30, changed_files_truncated: false },
  };
  const gone = { c: { compromise: { reason: 'not_found', event_id: 'al', sequence: 5, timestamp: HOURS_AGO(1.9), changed_files_total: 30, modified_files: 0, deleted_files: 30 } } };
  // An alert written before alerts named their reason reads as before: every file of the baseline deleted, nothing else.
  const older = { c: { compromise: { ...gone.c.compromise, reason: null } } };
  const cases = [
    ['this run', { protectedPaths: [compromised, verified], scanResults: [goneResult], facts: factsOf([compromised, verified], gone) }],
    ['after a restart', { protectedPaths: [compromised, verified], events: [alert], facts: factsOf([compromised, verified], gone) }],
    ['after a restart, an older alert', { protectedPaths: [compromised, verified], facts: factsOf([compromised, verified], older) }],
  ];
  for (const [what, partial] of cases) {
    const store = storeWith(partial);
    const side = new Sidebar(store, null).render();
    assert.ok(side.includes('>Integrity Alert</span>') && side.includes('data-alert-reason>1 folder not found<'), what);
    const dash = new DashboardView(store).render();
    assert.equal(statusTile(dash).word, 'Alert', what);
    assert.ok(textOf(dash).includes('Integrity Alert Folder not found: /srv/app'), what);
    assert.match(dash, /data-folder-row="vanished"[\s\S]*?>Folder not found<\/p>[\s\S]*?badge badge-error">compromised</, what);
    const card = new ProtectedFilesView(store).render();
    assert.ok(card.includes('data-folder-card="vanished"') && card.includes('data-folder-vanished'), what);
    assert.ok(textOf(card).includes('Folder not found The last scan could not open this folder'), what);
    assert.ok(textOf(new IntegrityCheckView(store).render()).includes('The folder /srv/app was not found: every file of its baseline is missing.'), what);
  }
});

test('after a restart a mass alert reads as the files it changed, and every place says how much it lists', () => {
  const mass = { ...compromised, file_count: 20000 };
  const alert = {
    id: 'al', sequence: 9, timestamp: HOURS_AGO(2.1), event_type: 'securityalert', severity: 'critical', message: 'Integrity violation detected in: /srv/app', has_signature: true,
    data: {
      path: '/srv/app', reason: 'changed', deleted_files: 1000, modified_files: 5000, changed_files_total: 7000, changed_files_truncated: true,
      changed_files: Array.from({ length: 100 }, (_, i) => ({ change: 'deleted', path: `f${String(i).padStart(3, '0')}`, previous_hash: 'ab'.repeat(32), current_hash: null })),
    },
  };
  const cases = [
    // [what, alert data over the above, the row's line, the listed text]
    ['an alert that names its reason', {}, '7,000 files changed', '100 of 7,000 changes listed: deleted and modified first'],
    ['an older alert without a total', { reason: undefined, changed_files_total: undefined }, 'Files changed', 'The first 100 changes listed'],
  ];
  for (const [what, data, line, listed] of cases) {
    const event = { ...alert, data: JSON.parse(JSON.stringify({ ...alert.data, ...data })) };
    const total = event.data.changed_files_total ?? null;
    const compromise = { reason: event.data.reason ?? null, event_id: 'al', sequence: 9, timestamp: alert.timestamp, changed_files_total: total, modified_files: 5000, deleted_files: 1000 };
    // Only the newest events are loaded: the facts still say what the alert counted.
    const store = storeWith({ protectedPaths: [mass], events: [], facts: factsOf([mass], { c: { compromise } }) });
    const row = textOf(new DashboardView(store).render());
    assert.ok(row.includes(line), what);
    assert.ok(!row.includes('20000 files'), `${what}: the whole folder is not compromised`);
    const banner = textOf(new IntegrityCheckView(store).render());
    assert.ok(banner.includes(`found ${total === null ? 'changed files' : '7,000 changed files'} in 1 folder; its alert is in the Event Log.`), what);
    assert.ok(new IntegrityCheckView(store).render().includes('data-action="show-event" data-event="al"'), `${what}: the way leads to the alert`);
    assert.ok(new EventLogView(storeWith({ protectedPaths: [mass], events: [event] })).render().includes(`data-alert-listed>${listed}</p>`), what);
  }
});

test('after a restart a recorded cut is no "no tampering": the chain\'s cards say what and when, and lead to the alert', () => {
  const at = HOURS_AGO(1);
  const cut = {
    id: 'rec', sequence: 7, timestamp: at, event_type: 'securityalert', severity: 'critical', has_signature: true,
    message: 'Event chain cut: 2 events up to #6 written in this session are missing',
    data: { chain: 'cut', last_known_hash: 'ab'.repeat(32), last_known_id: 'x', last_known_sequence: 6, missing_events: 2 },
  };
  const check = chainCheckFrom({ valid: true, total_events: 9, errors: [] }, HOURS_AGO(0), true);
  // The cut is older than every loaded event: only the facts know it.
  const finding = { kind: 'cut', event_id: 'rec', sequence: 7, timestamp: at, message: cut.message };
  const store = storeWith({
    protectedPaths: [verified], chainStatus: 'valid', chainCheck: check, events: [],
    facts: factsOf([verified], {}, { recorded_finding: finding, verification: 'passed' }),
  });
  const views = [new Sidebar(store, null), new DashboardView(store), new IntegrityCheckView(store), new EventLogView(store)].map((v) => v.render());
  for (const html of views) {
    const text = textOf(html);
    for (const claim of ['no tampering', 'All Systems Secure', 'Event Chain Verified', 'All Files Verified']) assert.ok(!text.includes(claim), claim);
  }
  const [side, dash, integrity, events] = views;
  assert.ok(side.includes('>Integrity Alert</span>') && side.includes(`data-alert-reason>Event chain cut, recorded ${formatDate(at)}<`));
  assert.ok(side.includes('data-action="show-event" data-event="rec"'));
  const card = textOf(dash.slice(dash.indexOf('data-dashboard-chain')));
  // What the record's message says beyond its kind: how many, up to which event.
  assert.ok(card.includes('Events Cut From the Chain Events were cut from the chain: 2 events up to #6 written in this session are missing'), card);
  assert.ok(card.includes(`: intact since the cut recorded on ${formatDate(at)}`), card);
  assert.ok(dash.includes('data-event="rec" data-chain-record="cut">Open the alert</button>'));
  assert.ok(integrity.includes('data-chain-line>Events were cut from the chain: 2 events up to #6 written in this session are missing</span>'));
  assert.ok(events.includes('>Events Cut From the Chain</h3>'));
});

test('the Integrity Check banner keeps a way to each alert it names: a folder\'s, the failed check\'s, the chain\'s record', () => {
  const check = chainCheckFrom({ valid: false, first_invalid_sequence: 4, errors: ['Event e4 (seq 4): Hash verification failed'] }, HOURS_AGO(0));
  const finding = { kind: 'cut', event_id: 'rec', sequence: 7, timestamp: HOURS_AGO(3), message: 'Event chain cut: 2 events up to #6 written in this session are missing' };
  const cases = [
    // [what, partial, the banner's buttons as [action, event, label]]
    ['a compromised folder and a failed check', { protectedPaths: [compromised], chainStatus: 'invalid', chainCheck: check, facts: factsOf([compromised], {}, { verification: 'failed' }) },
      [['show-chain-failure', null, 'Open the Event Log'], ['show-event', 'alert-c', 'Open the alert in the Event Log']]],
    ['a compromised folder and a recorded cut', { protectedPaths: [compromised], facts: factsOf([compromised], {}, { recorded_finding: finding, verification: 'passed' }) },
      [['show-event', 'alert-c', 'Open the alert in the Event Log'], ['show-event', 'rec', 'Open the chain alert']]],
    ['a recorded cut alone', { protectedPaths: [verified], facts: factsOf([verified], {}, { recorded_finding: finding, verification: 'passed' }) },
      [['show-event', 'rec', 'Open the alert']]],
  ];
  for (const [what, partial, expected] of cases) {
    const html = new IntegrityCheckView(storeWith(partial)).render();
    const banner = html.slice(html.indexOf('data-banner'), html.indexOf('Scan Overview'));
    const buttons = [...banner.matchAll(/<button[^>]*data-action="([^"]+)"(?:[^>]*data-event="([^"]+)")?[^>]*>([^<]*)<\/button>/g)].map((m) => [m[1], m[2] ?? null, m[3]]);
    assert.deepEqual(buttons, expected, what);
  }
});

test('baselines found lost at start: the banner names one by its path and counts several in one sentence', () => {
  const second = { ...verified, id: 'w', path: '/srv/more' };
  const cases = [
    ['one missing', [verified], { v: { baseline: 'missing' } }, 'The stored baseline of /srv/docs was found missing at start: the next scan cannot compare its files.'],
    ['two missing', [verified, second], { v: { baseline: 'missing' }, w: { baseline: 'missing' } }, 'The stored baselines of 2 folders were found missing at start: the next scan cannot compare their files.'],
    ['one missing, one altered', [verified, second], { v: { baseline: 'missing' }, w: { baseline: 'altered' } }, 'The stored baselines of 2 folders were found missing or altered at start: the next scan cannot compare their files.'],
  ];
  for (const [what, records, folders, sentence] of cases) {
    const banner = textOf(new IntegrityCheckView(storeWith({ protectedPaths: records, facts: factsOf(records, folders) })).render());
    assert.ok(banner.includes(`Integrity Violations Detected ${sentence}`), `${what}: ${banner}`);
    assert.ok(!banner.includes('File modifications detected'), what);
  }
});

test('a cut found at this start and a failed check beside it: the sidebar and the banner name both', () => {
  const at = HOURS_AGO(0);
  const message = 'Event chain cut: 3 events up to #5 written before this start are missing';
  const check = chainCheckFrom({ valid: false, first_invalid_sequence: null, errors: ['3 events up to #5 written before this start are missing'] }, at, true);
  const store = storeWith({
    protectedPaths: [verified], chainStatus: 'invalid', chainCheck: check,
    facts: factsOf([verified], {}, { recorded_finding: { kind: 'cut', event_id: 'rec', sequence: 4, timestamp: at, message }, start_finding: 'cut', verification: 'failed', intact: false }),
  });
  const side = new Sidebar(store, null).render();
  assert.deepEqual([...side.matchAll(/data-alert-reason>([^<]*)</g)].map((m) => m[1]), ['Event chain failed verification', `Event chain cut, recorded ${formatDate(at)}`]);
  const integrity = new IntegrityCheckView(store).render();
  const banner = textOf(integrity.slice(integrity.indexOf('data-banner'), integrity.indexOf('Scan Overview')));
  // Said once: the failed check gives what the start found.
  assert.equal(banner.split('3 events up to #5 written before this start are missing').length, 2, banner);
  assert.ok(!banner.includes('All Systems Secure') && !banner.includes('no tampering'), banner);
  // The Event Log's card names the cut, not only "tampering".
  const card = textOf(new EventLogView(store).render());
  assert.ok(card.includes('Events Cut From the Chain Events were cut from the chain: 3 events up to #5 written before this start are missing'), card);
  // ...and says it once, not again as the failed check's own line.
  assert.equal(card.split('3 events up to #5 written before this start are missing').length, 2, card);
});

test('a folder whose last scan failed keeps the figures of its last good scan on its card, never "Not scanned yet"', () => {
  const failedAt = HOURS_AGO(0);
  const record = { ...verified, status: 'unknown', last_scan_error: 'IO error: Too many open files (os error 24)', last_failed_scan: failedAt };
  const facts = factsOf([record], { v: { failed_scan: { error: record.last_scan_error, at: failedAt }, baseline: 'intact' } });
  const card = textOf(new ProtectedFilesView(storeWith({ protectedPaths: [record], facts })).render());
  assert.ok(card.includes('Scan failed'), card);
  assert.ok(card.includes('got no outcome: IO error: Too many open files (os error 24). The figures are those of the last scan that did.'), card);
  assert.ok(card.includes('30 files monitored'), card);
  for (const claim of ['Not scanned yet', 'No figures before the first scan']) assert.ok(!card.includes(claim), claim);
});

test('a folder lost with its manifest: its card says no file was found and how it scans once back, never a kept baseline', () => {
  const gone = { ...compromised, file_count: 2 };
  const alert = { reason: 'not_found', event_id: 'alert-c', sequence: 5, timestamp: gone.last_scan, changed_files_total: 0, modified_files: 0, deleted_files: 0 };
  const cases = [
    ['baseline kept', 'intact', 'Folder not found, 2 files in its last baseline', 'every file of its baseline is missing. Its baseline is kept, so the folder scans verified again once it is back unchanged.'],
    ['baseline lost too', 'missing', 'Folder not found, 2 files at its last scan', 'and its stored baseline is missing too: no file was found to compare or to record. Once the folder is back, its next scan reports the baseline missing and records the files it finds.'],
  ];
  for (const [what, baseline, line, note] of cases) {
    const facts = factsOf([gone], { c: { baseline, compromise: alert } });
    const card = textOf(new ProtectedFilesView(storeWith({ protectedPaths: [gone], facts })).render());
    assert.ok(card.includes(line), `${what}: ${card}`);
    assert.ok(card.includes(note), `${what}: ${card}`);
    if (baseline === 'missing') assert.ok(!card.includes('verified again') && !card.includes('in its last baseline'), what);
  }
});
