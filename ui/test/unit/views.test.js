import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Store } from '../../src/store.js';
import { App } from '../../src/app.js';
import { Sidebar } from '../../src/views/sidebar.js';
import { DashboardView } from '../../src/views/dashboard.js';
import { ProtectedFilesView } from '../../src/views/protected-files.js';
import { IntegrityCheckView } from '../../src/views/integrity-check.js';
import { EventLogView } from '../../src/views/event-log.js';
import { SettingsView } from '../../src/views/settings.js';

const VIEWS = { dashboard: DashboardView, files: ProtectedFilesView, integrity: IntegrityCheckView, events: EventLogView, settings: SettingsView };

function storeWith(partial) {
  const store = new Store();
  store.setState({ loading: false, ...partial });
  return store;
}

function page(partial) {
  const store = storeWith(partial);
  return new App(store, null, null).render();
}

const HOSTILE = {
  id: '"><x>',
  path: `<img src=x onerror=alert(1)>&'"`,
  status: '<b>',
  file_count: '<i>',
  last_scan: '<s>',
};

test('texts from native replies are escaped in every view, text and attributes alike', () => {
  for (const view of Object.keys(VIEWS)) {
    const html = page({ currentView: view, protectedPaths: [HOSTILE], lastScanTime: '<u>' });
    for (const raw of ['<img', '<b>', '<x>', '<i>', '<s>', '<u>']) assert.ok(!html.includes(raw), `${view} shows raw ${raw}`);
    assert.ok(!html.includes('undefined'), view);
  }
  const dashboard = page({ currentView: 'dashboard', protectedPaths: [HOSTILE] });
  assert.ok(dashboard.includes('title="&lt;img src=x onerror=alert(1)&gt;&amp;&#39;&quot;"'));
  assert.ok(dashboard.includes('data-path-id="&quot;&gt;&lt;x&gt;"'));
  assert.ok(!dashboard.includes('&lt;b&gt;'), 'a status the page does not know is shown as unknown, not as its raw text');
  assert.ok(dashboard.includes('&lt;i&gt; files'));
  const files = page({ currentView: 'files', protectedPaths: [HOSTILE] });
  assert.ok(files.includes('&lt;i&gt; files monitored'));
  assert.equal(files.match(/data-path-id="&quot;&gt;&lt;x&gt;"/g).length, 3);
});

test('shortening happens before escaping, so an entity is never cut', () => {
  const path = 'C:\\' + '&'.repeat(60);
  const html = new DashboardView(storeWith({ protectedPaths: [{ id: '1', path, file_count: 1, status: 'verified' }] })).render();
  assert.ok(html.includes('C:\\' + '&amp;'.repeat(34) + '...'));
});

test('records without ids or counts show nothing and zero, never undefined', () => {
  const paths = [{ path: 'C:\\Projects\\MyApp', status: 'verified', last_scan: '2026-01-01T00:00:00Z' }];
  for (const view of ['dashboard', 'files']) {
    const html = page({ currentView: view, protectedPaths: paths });
    assert.ok(!html.includes('undefined'), view);
    assert.ok(html.includes('data-path-id=""'), view);
  }
  const card = new ProtectedFilesView(storeWith({ protectedPaths: [{ ...paths[0], last_scan: null }] })).render();
  assert.ok(!card.includes('Last scanned: '));
  const scanned = new ProtectedFilesView(storeWith({ protectedPaths: paths })).render();
  assert.ok(scanned.includes('0 files monitored'));
  assert.ok(scanned.includes('0 Bytes'));
});

test('status texts of the sidebar, dashboard and integrity view', () => {
  const scanned = (status) => ({ id: '1', path: '/d', file_count: 1, last_scan: '2026-01-01T00:00:00Z', status });
  const cases = [
    [{ protectedPaths: [scanned('verified')], scanResults: [{ path_id: '1', path: '/d', status: 'verified', total_files: 1, verified_files: 1 }] }, 'All Systems Secure', 'All Files Verified', 'Secure', 'All Files Verified'],
    // No scan of this session: what the last scan found, not a present claim.
    [{ protectedPaths: [scanned('verified')] }, 'Verified at last scan', 'Verified at Last Scan', 'Verified earlier', 'Verified at Last Scan'],
    [{ protectedPaths: [scanned('compromised')] }, 'Integrity Alert', 'Integrity Alert', 'Alert', 'Integrity Violations Detected'],
    [{ integrityStatus: 'scanning', protectedPaths: [scanned('verified')] }, 'Scanning...', 'Scanning...', 'Scanning', 'Scan in Progress'],
    [{ integrityStatus: 'unknown', scanIncomplete: true, protectedPaths: [scanned('verified')] }, 'Last scan incomplete', 'Scan Incomplete', 'Incomplete', 'Scan Incomplete'],
    [{ protectedPaths: [scanned('weird')] }, 'Status Unknown', 'Status Unknown', 'Unknown', 'Run a Scan'],
  ];
  for (const [partial, sidebar, card, stat, banner] of cases) {
    const store = storeWith(partial);
    const name = JSON.stringify(partial);
    assert.ok(new Sidebar(store, null).render().includes(`>${sidebar}</span>`), name);
    const dash = new DashboardView(store).render();
    assert.ok(dash.includes(`<p class="font-semibold">${card}</p>`), name);
    assert.ok(dash.includes(`>${stat}</p>`), name);
    assert.ok(new IntegrityCheckView(store).render().includes(`>${banner}</h2>`), name);
  }
});

test('the scan buttons are disabled only while a scan runs', () => {
  for (const status of ['verified', 'compromised', 'scanning', 'unknown']) {
    const html = new IntegrityCheckView(storeWith({ integrityStatus: status })).render();
    const button = html.match(/<button class="btn btn-primary[^>]*>/)[0];
    assert.equal(button.includes('disabled'), status === 'scanning', status);
    assert.equal(html.includes('Scanning...'), status === 'scanning');
    assert.equal(html.includes('Start Full Scan'), status !== 'scanning');
  }
  // The dashboard's loader keeps the classes it was given first, so it does not spin there.
  const dash = new DashboardView(storeWith({ integrityStatus: 'scanning' })).render();
  assert.ok(dash.includes('<svg class="w-8 h-8 flex-shrink-0 text-ostrivan-info" xmlns'));
  // One folder's scan disables the full scan as well, wherever it is offered.
  const one = { protectedPaths: [{ id: 'a', path: '/a', status: 'verified', last_scan: '2026-01-01T00:00:00Z' }], scanningPathIds: ['a'] };
  const integrity = new IntegrityCheckView(storeWith(one)).render();
  assert.match(integrity.match(/<button class="btn btn-primary[^>]*>/)[0], /disabled/);
  assert.ok(integrity.includes('>Scan in Progress</h2>'));
  const buttons = [...new DashboardView(storeWith(one)).render().matchAll(/<button [^>]*data-action="scan"[^>]*>/g)].map((m) => m[0]);
  assert.equal(buttons.length, 2);
  assert.ok(buttons.every((b) => b.includes(' disabled')), JSON.stringify(buttons));
});

test('before any scan and with no directories', () => {
  const store = storeWith({});
  const dash = new DashboardView(store).render();
  for (const text of ['<p class="stat-value">0</p>', '<p class="stat-value text-xl leading-7">Never</p>', 'No protected paths configured']) {
    assert.ok(dash.includes(text), text);
  }
  assert.equal(dash.match(/data-action="add-path"/g).length, 3);
  assert.ok(!new Sidebar(store, null).render().includes('Last scan: '));
  const files = new ProtectedFilesView(store).render();
  assert.ok(files.includes('No Protected Paths'));
  assert.equal(files.match(/data-action="add-path"/g).length, 2);
  assert.ok(new Sidebar(storeWith({ lastScanTime: new Date().toISOString() }), null).render().includes('Last scan: '));
});

test('dashboard figures and path rows', () => {
  const long = 'C:\\Work\\Client\\Documents\\Reports\\Quarterly\\Archive';
  const store = storeWith({
    protectedPaths: [
      { id: '1', path: long, file_count: 10, status: 'verified', last_scan: '2026-01-01T00:00:00Z' },
      { id: '2', path: 'C:\\short', file_count: 5, status: 'compromised', last_scan: '2026-01-01T00:00:00Z' },
    ],
  });
  const dash = new DashboardView(store).render();
  assert.ok(dash.includes('<p class="stat-value">15</p>'));
  assert.ok(dash.includes('>C:\\Work\\...\\Quarterly\\Archive</p>'));
  assert.ok(dash.includes('<span class="badge badge-success">verified</span>'));
  assert.ok(dash.includes('<span class="badge badge-error">compromised</span>'));
  const files = new ProtectedFilesView(store).render();
  assert.ok(files.includes(`>${long}</h3>`), 'the card keeps 50 characters whole');
});

test('card badges: a directory never scanned is not shown verified, one being scanned shows the loader', () => {
  const AT = '2026-01-01T00:00:00Z';
  const cases = [
    ['verified', AT, [], 'badge-success', 'Verified'],
    ['verified', null, [], 'badge-info', 'Not scanned'],
    ['modified', AT, [], 'badge-info', 'Unknown'],
    ['compromised', AT, [], 'badge-error', 'Compromised'],
    ['unknown', AT, [], 'badge-info', 'Not scanned'],
    ['other', AT, [], 'badge-info', 'Unknown'],
    ['verified', AT, ['1'], 'badge-info', 'Scanning'],
  ];
  for (const [status, lastScan, scanningPathIds, cls, label] of cases) {
    const html = new ProtectedFilesView(storeWith({ protectedPaths: [{ id: '1', path: '/p', status, last_scan: lastScan }], scanningPathIds })).render();
    assert.match(html, new RegExp(`badge ${cls}[^"]*">\\s*<svg[^]*?</svg>\\s*${label}`), status);
    assert.equal(html.includes('<span>Scanning...</span>'), scanningPathIds.length > 0, `Scan Now while ${status}`);
  }
});

test('path cards show the directory count and total size the records carry', () => {
  const record = { id: '1', path: '/srv/data', file_count: 12, status: 'verified', directory_count: 3, total_size: 1536, last_scan: '2026-01-01T00:00:00Z' };
  const html = new ProtectedFilesView(storeWith({ protectedPaths: [record] })).render();
  const figures = [...html.matchAll(/<p class="text-lg font-bold text-ostrivan-text-primary">([^<]*)<\/p>\s*<p class="text-xs text-ostrivan-text-muted">([^<]*)</g)].map((m) => [m[1], m[2]]);
  assert.deepEqual(figures, [['12', 'Files'], ['3', 'Directories'], ['1.5 KB', 'Total Size']]);
});

test('exactly the current view is marked active in the sidebar', () => {
  for (const view of ['dashboard', 'files', 'integrity', 'events', 'settings', 'other']) {
    const html = new Sidebar(storeWith({ currentView: view }), null).render();
    const active = [...html.matchAll(/data-navigate="([^"]*)" class="sidebar-item active"/g)].map((m) => m[1]);
    assert.deepEqual(active, view === 'other' ? [] : [{ dashboard: '/', files: '/files', integrity: '/integrity', events: '/events', settings: '/settings' }[view]]);
  }
});

test('chain status in the integrity and event log views', () => {
  const cases = [
    ['valid', 'Chain intact - no tampering detected', 'status-dot-success', 'Event Chain Verified'],
    ['invalid', 'Chain integrity compromised', 'status-dot-error', 'Chain Integrity Alert'],
    ['verifying', 'Verifying the event chain...', 'bg-ostrivan-info animate-pulse', 'Verifying Event Chain'],
    ['unverified', 'Not verified in this session', 'bg-ostrivan-text-muted', 'Chain Not Verified'],
    [undefined, 'Not verified in this session', 'bg-ostrivan-text-muted', 'Chain Not Verified'],
  ];
  for (const [chainStatus, line, dot, title] of cases) {
    const store = storeWith({ chainStatus, eventsTotal: 8 });
    const integrity = new IntegrityCheckView(store).render();
    const events = new EventLogView(store).render();
    assert.ok(integrity.includes(`>${line}</span>`), String(chainStatus));
    assert.ok(integrity.includes(`status-dot ${dot}"`), String(chainStatus));
    assert.ok(events.includes(`>${title}</h3>`), String(chainStatus));
    const verified = chainStatus === 'valid';
    assert.equal(events.includes('Event Chain Verified') || integrity.includes('Chain intact'), verified, 'only a verification says verified');
    assert.ok(events.includes('data-chain-length>8</p>'));
    assert.equal(events.includes('data-action="verify-chain" disabled'), chainStatus === 'verifying');
  }
  assert.ok(new EventLogView(storeWith({})).render().includes('data-chain-length>-</p>'), 'no length before it is known');
});

const EVENTS = [
  { id: 'e5', sequence: 5, timestamp: new Date().toISOString(), event_type: 'securityalert', severity: 'critical', message: 'Integrity violation detected in: /srv/data', has_signature: true },
  { id: 'e4', sequence: 4, timestamp: new Date(Date.now() - 3600000).toISOString(), event_type: 'scancompleted', severity: 'warning', message: 'Scan completed: 1 paths, 2 total files', has_signature: true },
  { id: 'e3', sequence: 3, timestamp: new Date(Date.now() - 7200000).toISOString(), event_type: 'scanstarted', severity: 'info', message: 'Integrity scan started', has_signature: false },
  { id: 'e2', sequence: 2, timestamp: new Date(Date.now() - 86400000).toISOString(), event_type: 'pathadded', severity: 'info', message: 'Added protected path: /srv/data', has_signature: true },
  { id: 'e1', sequence: 1, timestamp: new Date(Date.now() - 172800000).toISOString(), event_type: 'appstart', severity: 'info', message: 'Application started', has_signature: true },
];

test('event timeline shows the loaded events with their kinds, severities, sequences and signatures', () => {
  const html = new EventLogView(storeWith({ events: EVENTS, eventsTotal: 5 })).render();
  const labels = [...html.matchAll(/<span class="font-medium text-ostrivan-text-primary">([^<]*)<\/span>/g)].map((m) => m[1]);
  assert.deepEqual(labels, ['Integrity Alert', 'Scan Complete', 'Scan Started', 'Path Added', 'App Started']);
  const ages = [...html.matchAll(/<span class="text-sm text-ostrivan-text-muted flex-shrink-0" title="[^"]*">([^<]*)<\/span>/g)].map((m) => m[1]);
  assert.deepEqual(ages, ['just now', '1 hour ago', '2 hours ago', '1 day ago', '2 days ago']);
  assert.deepEqual([...html.matchAll(/<span class="font-mono">(\d+)<\/span>/g)].map((m) => m[1]), ['5', '4', '3', '2', '1']);
  assert.deepEqual([...html.matchAll(/<span>(Signed|Unsigned)<\/span>/g)].map((m) => m[1]), ['Signed', 'Signed', 'Unsigned', 'Signed', 'Signed']);
  const tiles = [...html.matchAll(/<div class="w-10 h-10 rounded-lg (bg-ostrivan-\w+-bg)/g)].map((m) => m[1]);
  assert.deepEqual(tiles, ['bg-ostrivan-error-bg', 'bg-ostrivan-warning-bg', 'bg-ostrivan-info-bg', 'bg-ostrivan-info-bg', 'bg-ostrivan-info-bg']);
  assert.equal(html.match(/opacity-30/g).length, 4, 'every event but the last has a line');
  assert.ok(!html.includes('data-action="load-more-events"'), 'everything is loaded');
  assert.ok(html.includes('>5 of 5 loaded</span>'));
  assert.ok(new EventLogView(storeWith({ events: EVENTS, eventsTotal: 80, eventFilter: 'scans' })).render().includes('>2 shown, 5 of 80 loaded</span>'));
  assert.ok(new EventLogView(storeWith({ events: EVENTS, eventsTotal: 80 })).render().includes('data-action="load-more-events">Load More Events</button>'));
  assert.ok(new EventLogView(storeWith({})).render().includes('No events recorded'));
});

test('the filter tabs and the search narrow the loaded events', () => {
  const cases = [
    ['all', '', ['e5', 'e4', 'e3', 'e2', 'e1']],
    ['scans', '', ['e4', 'e3']],
    ['modifications', '', ['e2']],
    ['alerts', '', ['e5', 'e4']],
    ['all', 'STARTED', ['e3', 'e1']],
    ['scans', 'started', ['e3']],
    ['all', '/srv/data', ['e5', 'e2']],
    ['alerts', 'nothing like it', []],
  ];
  for (const [eventFilter, eventSearch, ids] of cases) {
    const html = new EventLogView(storeWith({ events: EVENTS, eventsTotal: 5, eventFilter, eventSearch })).render();
    assert.deepEqual([...html.matchAll(/data-event-id="([^"]*)"/g)].map((m) => m[1]), ids, `${eventFilter} ${eventSearch}`);
    const selected = [...html.matchAll(/<button class="([^"]*)" data-action="event-filter" data-filter="(\w+)"/g)].filter((m) => m[1].includes('bg-ostrivan-bg-active')).map((m) => m[2]);
    assert.deepEqual(selected, [eventFilter]);
  }
  assert.ok(new EventLogView(storeWith({ events: EVENTS, eventSearch: '"q' })).render().includes('value="&quot;q"'));
});

const HASH_1 = '1'.repeat(64);
const HASH_2 = '2'.repeat(64);
const RESULTS = [
  {
    path_id: 'a', path: '/srv/data', status: 'compromised', total_files: 4, verified_files: 2, modified_files: 1, new_files: 1, deleted_files: 1,
    merkle_root: 'r', scan_duration_ms: 1500, errors: [],
    changed_files: [
      { path: 'sub/a.txt', change: 'modified', previous_hash: HASH_1, current_hash: HASH_2 },
      { path: 'b.txt', change: 'new', previous_hash: null, current_hash: HASH_2 },
      { path: 'gone.txt', change: 'deleted', previous_hash: HASH_1, current_hash: null },
    ],
    changed_files_truncated: true,
  },
  {
    path_id: 'b', path: '/srv/gone', status: 'unknown', total_files: 0, verified_files: 0, modified_files: 0, new_files: 0, deleted_files: 0,
    merkle_root: null, scan_duration_ms: 0, errors: ['Path not found: /srv/gone'], changed_files: [], changed_files_truncated: false,
  },
];

test('the integrity check shows the last scan of this session, or that there is none', () => {
  const none = new IntegrityCheckView(storeWith({})).render();
  assert.ok(none.includes('No scan yet'));
  assert.ok(!none.includes('data-figure='), 'no figures before a scan');
  assert.ok(!none.includes('data-changed-file='));

  const paths = [{ id: 'a', path: '/srv/data', merkle_root: 'f'.repeat(64) }, { id: 'b', path: '/srv/gone', merkle_root: null }];
  const html = new IntegrityCheckView(storeWith({ scanResults: RESULTS, protectedPaths: paths })).render();
  const figures = Object.fromEntries([...html.matchAll(/data-figure="(\w+)">([^<]*)</g)].map((m) => [m[1], m[2]]));
  assert.deepEqual(figures, { total: '4', verified: '2', modified: '1', added: '1', deleted: '1', duration: '1.5s' });
  assert.ok(html.includes('Path not found: /srv/gone'), 'a failed directory says why');
  assert.ok(html.includes('f'.repeat(64)), 'the root of each directory from its record');
  assert.ok(html.includes('Not scanned yet'));
  // In path order, whatever order the scan answered them in.
  const rows = [...html.matchAll(/<tr data-key="[^"]*" data-changed-file="([^"]*)">[^]*?badge (badge-\w+)">(\w+)<[^]*?<\/tr>/g)].map((m) => [m[1], m[2], m[3]]);
  assert.deepEqual(rows, [
    ['/srv/data/b.txt', 'badge-info', 'new'],
    ['/srv/data/gone.txt', 'badge-error', 'deleted'],
    ['/srv/data/sub/a.txt', 'badge-warning', 'modified'],
  ]);
  assert.ok(html.includes('data-changes-total="3">3 changed files</span>'), 'the total');
  const first = html.match(/<tr data-key="[^"]*" data-changed-file="\/srv\/data\/sub\/a.txt">[^]*?<\/tr>/)[0];
  assert.ok(first.includes(`title="${HASH_1}"`) && first.includes(`title="${HASH_2}"`), 'both hashes');
  assert.ok(first.includes('data-action="view-details" data-file="/srv/data/sub/a.txt"'));
  assert.ok(html.includes('the scan found more'), 'a cut list says so');

  const clean = new IntegrityCheckView(storeWith({ scanResults: [{ ...RESULTS[1], status: 'verified', errors: [] }] })).render();
  assert.ok(clean.includes('The last scan found no changed files'));
  // An empty list says why it is empty: nothing checked, or changes it could not list.
  const cases = [
    [[RESULTS[1]], 'The last scan checked no file: every folder&#39;s scan failed'],
    [[{ ...RESULTS[0], changed_files: [], changed_files_truncated: true, modified_files: 0, new_files: 0, deleted_files: 8 }], 'The last scan found 8 changed files but could list none'],
  ];
  for (const [results, text] of cases) {
    const out = new IntegrityCheckView(storeWith({ scanResults: results })).render();
    assert.ok(out.includes(text), text);
    assert.ok(!out.includes('The last scan found no changed files'), text);
  }
});

test('View Details opens below its row with the change the scan found beside the verify_file answer', () => {
  const reply = { path: '/srv/data/sub/a.txt', verified: true, expected_hash: HASH_2, actual_hash: HASH_2 };
  const row = { change: 'modified', previousHash: HASH_1, currentHash: HASH_2 };
  const details = (more) => ({ path: reply.path, index: 2, row, loading: false, reply: null, error: null, ...more });
  const html = new IntegrityCheckView(storeWith({ scanResults: RESULTS, fileDetails: details({ reply }) })).render();
  const rows = [...html.matchAll(/<tr data-key="[^"]*" (data-[\w-]+)/g)].map((m) => m[1]);
  assert.deepEqual(rows, ['data-changed-file', 'data-changed-file', 'data-changed-file', 'data-file-details-row'], 'right below its row, the last');
  const scan = html.match(/data-detail-scan>[^]*?data-detail-now/)[0];
  assert.ok(scan.includes('Found by the scan') && scan.includes('>modified</span>'));
  assert.ok(scan.includes(`data-detail="previous">${HASH_1}</p>`) && scan.includes(`data-detail="current">${HASH_2}</p>`));
  const now = html.slice(html.indexOf('data-detail-now'));
  // It matches the changed content the scan recorded: no green tick for a modified file.
  assert.ok(now.includes('Now on disk') && now.includes('Matches the changed content') && !now.includes('badge-success'));
  assert.ok(now.includes('recorded the changed content as the new baseline'));
  assert.ok(now.includes(`data-detail="expected">${HASH_2}</p>`) && now.includes(`data-detail="actual">${HASH_2}</p>`));

  const cases = [
    // the details, what the "Now on disk" side must say, what the scan side must say
    [details({ reply: { ...reply, verified: false, actual_hash: HASH_1 } }), ['Differs from the last scan'], []],
    [details({ reply: { ...reply, verified: false, actual_hash: 'error' } }), ['The file could not be read again'], []],
    [details({ error: 'IO error: <gone>' }), ['IO error: &lt;gone&gt;'], []],
    [details({ loading: true }), ['Verifying...'], []],
    [details({ row: { change: 'new', previousHash: null, currentHash: HASH_2 }, reply }), [], ['None: the file was new']],
    [details({ row: { change: 'deleted', previousHash: HASH_1, currentHash: null } }), ['The file is gone; the scan took it out of the baseline.'], ['None: the file was deleted']],
  ];
  for (const [fileDetails, nowTexts, scanTexts] of cases) {
    const out = new IntegrityCheckView(storeWith({ scanResults: RESULTS, fileDetails })).render();
    const nowPart = out.slice(out.indexOf('data-detail-now'));
    const scanPart = out.match(/data-detail-scan>[^]*?data-detail-now/)[0];
    for (const t of nowTexts) assert.ok(nowPart.includes(t), t);
    for (const t of scanTexts) assert.ok(scanPart.includes(t), t);
    assert.ok(!out.includes('Unchanged since the last scan'));
  }
  const elsewhere = new IntegrityCheckView(storeWith({ scanResults: RESULTS, fileDetails: details({ index: 0, reply }) })).render();
  assert.deepEqual([...elsewhere.matchAll(/<tr data-key="[^"]*" (data-[\w-]+)/g)].map((m) => m[1]).indexOf('data-file-details-row'), 3, 'a stale index falls back to the row of that file');
});

function bigTree(directories, filesEach) {
  const root = { path: '/big', name: '/big', is_dir: true, children: [] };
  for (let d = 0; d < directories; d++) {
    const dir = { path: `/big/d${d}`, name: `d${d}`, is_dir: true, children: [] };
    for (let f = 0; f < filesEach; f++) {
      dir.children.push({ path: `/big/d${d}/f${f}`, name: `f${f}`, is_dir: false, size: 10, hash: HASH_1, status: 'unknown', children: [] });
    }
    root.children.push(dir);
  }
  return root;
}

test('a file tree of 200,000 files draws only what is open, a batch at a time', () => {
  const root = bigTree(400, 500);
  const render = (tree, scanResults = null) =>
    new ProtectedFilesView(storeWith({ protectedPaths: [{ id: 'p', path: '/big', status: 'verified' }], fileTree: tree, scanResults })).render();
  const count = (html, re) => (html.match(re) ?? []).length;
  const tree = { pathId: 'p', root, expanded: {}, shown: {}, loading: false, error: null };

  const collapsed = render(tree);
  assert.equal(count(collapsed, /data-action="toggle-node"/g), 200, 'the first batch of directories');
  assert.equal(count(collapsed, /data-file-path=/g), 0, 'no file drawn while its folder is closed');
  assert.ok(collapsed.includes('data-action="more-nodes" data-node="">Show 200 more</button>'));

  const open = render({ ...tree, expanded: { 3: true }, shown: { '': 400, 3: 400 } });
  assert.equal(count(open, /data-action="toggle-node"/g), 400);
  assert.equal(count(open, /data-file-path=/g), 400, 'only the open folder, up to its shown count');
  assert.ok(open.includes('data-node="3">Show 100 more</button>'));
  assert.ok(open.includes('data-node="3" aria-expanded="true"'));
  assert.ok(open.length < 1_500_000, 'the markup stays small');

  const scanned = render({ ...tree, expanded: { 0: true } }, [{
    path_id: 'p', errors: [], changed_files_truncated: false,
    changed_files: [{ path: 'd0/f1', change: 'modified', previous_hash: HASH_1, current_hash: HASH_2 }],
  }]);
  const badges = [...scanned.matchAll(/data-file-path="\/big\/d0\/(f\d)"[^]*?class="badge (badge-\w+) flex-shrink-0">([\w ]+)</g)].slice(0, 3).map((m) => [m[1], m[3]]);
  assert.deepEqual(badges, [['f0', 'verified'], ['f1', 'modified'], ['f2', 'verified']]);
  assert.ok(render({ ...tree, expanded: { 0: true } }).includes('>not checked</span>'), 'without a scan in this session');

  assert.ok(render({ ...tree, root: null, error: 'No scan data available. Run a scan first.' }).includes('No scan data available. Run a scan first.'));
});

test('settings switches and the interval choice', () => {
  const on = (html, key) => new RegExp(`class="toggle active[^"]*" data-toggle="${key}"`).test(html);
  const initial = new SettingsView(new Store()).render();
  assert.deepEqual(
    ['autoScan', 'realtimeMonitoring', 'strictMode', 'verifyChainOnStartup', 'notificationsEnabled', 'alertOnViolation'].map((k) => on(initial, k)),
    [true, false, false, true, true, true],
  );
  assert.ok(initial.includes('<option value="3600" selected>Every hour</option>'));
  const cases = [
    [{ verifyChainOnStartup: false, alertOnViolation: false, strictMode: 1, scanInterval: '3600' }, [false, false, true]],
    [{ verifyChainOnStartup: true, alertOnViolation: null, strictMode: 0, scanInterval: '3600' }, [true, true, false]],
  ];
  for (const [settings, [verify, alert, strict]] of cases) {
    const html = new SettingsView(storeWith({ settings })).render();
    assert.deepEqual([on(html, 'verifyChainOnStartup'), on(html, 'alertOnViolation'), on(html, 'strictMode')], [verify, alert, strict]);
    assert.ok(!html.includes(' selected'), 'no option matches exactly');
  }
  const odd = new SettingsView(storeWith({ settings: { scanInterval: 2700 } })).render();
  assert.ok(odd.includes('<option value="2700" selected>Every 45 minutes</option>'), 'a stored value outside the list is shown');
});

test('controls with no effect in this program are disabled and say so; the live switch is not', () => {
  const html = new SettingsView(new Store()).render();
  const block = (key) => html.match(new RegExp(`data-setting="${key}">[^]*?(?=data-setting=|<\\/div>\\s*<\\/div>\\s*<\\/div>)`))?.[0] ?? '';
  for (const key of ['autoScan', 'realtimeMonitoring', 'strictMode', 'notificationsEnabled', 'alertOnViolation', 'scanInterval']) {
    const part = block(key);
    assert.match(part, /<(button|select)[^>]* disabled aria-disabled="true"/, key);
    assert.ok(part.includes(`data-inert-note="${key}">Not active in this version: `), key);
  }
  const live = block('verifyChainOnStartup');
  assert.ok(!live.includes('disabled') && !live.includes('data-inert-note'), 'Verify Chain on Startup acts');
  for (const [label, key] of [['Reset Baseline', 'resetBaseline'], ['Clear Events', 'clearEvents']]) {
    const button = html.match(new RegExp(`<button[^>]*>${label}</button>`))[0];
    assert.ok(!/data-action|data-toggle/.test(button) && / disabled /.test(button), label);
    assert.ok(html.includes(`data-inert-note="${key}">Not active in this version: `), label);
  }
});

test('Settings lists the exclusion patterns in force; Protected Files points to them', () => {
  const patterns = ['*.tmp', '*.log', '<b>', 'node_modules'];
  const settings = new SettingsView(storeWith({ excludePatterns: patterns })).render();
  assert.deepEqual([...settings.matchAll(/data-exclude-pattern>([^<]*)</g)].map((m) => m[1]), ['*.tmp', '*.log', '&lt;b&gt;', 'node_modules']);
  assert.ok(new SettingsView(storeWith({ excludePatterns: [] })).render().includes('None: every file is scanned.'));
  assert.ok(new SettingsView(storeWith({ excludePatterns: null })).render().includes('could not be read'));

  const files = (excludePatterns) => new ProtectedFilesView(storeWith({ excludePatterns, protectedPaths: [{ id: '1', path: '/d', status: 'verified' }] })).render();
  const note = files(patterns).match(/data-exclusions-note>[^]*?<\/p>/)[0];
  assert.ok(note.includes('are not monitored') && note.includes('data-navigate="/settings"'));
  assert.ok(note.includes('*.tmp') && note.includes('*.log') && note.includes('&lt;b&gt;') && !note.includes('node_modules') && note.includes(', ...'));
  assert.ok(!files([]).includes('data-exclusions-note'), 'nothing is left out');
  assert.ok(files(null).includes('data-exclusions-note'), 'patterns unknown: the note still stands');
});

test('failures are shown above the view', () => {
  const html = page({ initError: 'Serialization error: <bad>', notice: { text: 'Scan failed: busy' } });
  assert.ok(html.includes('Could not load the application state'));
  assert.ok(html.includes('Serialization error: &lt;bad&gt;'));
  assert.ok(html.includes('data-action="retry-initialize"'));
  assert.ok(html.includes('Scan failed: busy') && html.includes('data-action="dismiss-notice"'));
  assert.ok(!page({}).includes('role="alert"'));
});

test('the loading screen and the fallback view', () => {
  const store = new Store();
  const app = new App(store, null, null);
  assert.ok(app.render().includes('Initializing Ostrivan Halvek...'));
  store.setState({ loading: false, currentView: 'nope' });
  assert.ok(app.render().includes('>Dashboard</h1>'));
});
