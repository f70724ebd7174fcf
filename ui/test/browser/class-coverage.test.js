// Every class the views can emit, in every status and with and without
// directories, has a rule in the built stylesheet: a class name the CSS
// generator did not see in the sources would silently have no effect.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadAssets } from '../support/static-server.js';
import { DIST_DIR } from '../support/paths.js';
import { classTokens, hasRuleFor } from '../support/class-coverage.js';
import { Store } from '../../src/store.js';
import { App } from '../../src/app.js';
import { joinPath } from '../../src/format.js';

const assets = loadAssets(DIST_DIR);
const css = [...assets].find(([k]) => k.endsWith('.css'))[1].toString('utf8');

const RECORDS = [
  { id: '1', path: 'C:\\Work\\Client\\Documents\\Reports\\Quarterly\\Archive\\More', file_count: 3, status: 'verified', last_scan: '2026-01-01T00:00:00Z' },
  { id: '2', path: '/srv/a', file_count: 0, status: 'compromised', last_scan: null },
  { id: '3', path: '/srv/b', status: 'modified' },
  { id: '4', path: '/srv/c', status: 'unknown' },
  { id: '5', path: '/srv/d', status: 'scanning' },
];

const HASH = 'ab'.repeat(32);
const RESULTS = [{
  path_id: '1', path: RECORDS[0].path, status: 'compromised', total_files: 3, verified_files: 1, modified_files: 1, new_files: 1, deleted_files: 1,
  merkle_root: HASH, scan_duration_ms: 12, errors: ['Path not found: x'], changed_files_truncated: true,
  changed_files: ['modified', 'new', 'deleted'].map((change) => ({ path: `${change}.txt`, change, previous_hash: HASH, current_hash: HASH })),
}];
const TREE = {
  path: RECORDS[0].path, name: RECORDS[0].path, is_dir: true,
  children: [
    { path: 'd', name: 'd', is_dir: true, children: [{ path: 'd/x', name: 'x', is_dir: false, size: 1, hash: HASH, status: 'unknown', children: [] }] },
    ...Array.from({ length: 201 }, (_, i) => ({ path: `f${i}`, name: `f${i}`, is_dir: false, size: 1, hash: HASH, status: 'unknown', children: [] })),
  ],
};
const EVENTS = ['info', 'warning', 'error', 'critical'].map((severity, i) => ({
  id: `e${i}`, sequence: i, timestamp: '2026-01-01T00:00:00Z', event_type: 'scancompleted', severity, message: 'm', has_signature: i % 2 === 0,
}));
// A feedback line in one state beside every control that can show one.
const FEEDBACK_ACTIONS = ['scan', 'quick-scan', 'quick-add-path', 'quick-export-report', 'quick-verify-chain', 'add-path',
  'remove-path', 'verify-chain', 'export-events', 'scan-path:1', 'toggle:verifyChainOnStartup'];
const feedback = (state) => Object.fromEntries(['dashboard', 'files', 'integrity', 'events', 'settings']
  .flatMap((view) => FEEDBACK_ACTIONS.map((action) => [`${view}:${action}`, { state, text: 't' }])));
const DETAILS_PATH = joinPath(RECORDS[0].path, 'modified.txt');

// The states beyond the four statuses: a session with a scan, an open tree,
// details, loaded events and shown failures, and the waiting forms of each.
const EXTRAS = [
  {},
  {
    scanResults: RESULTS, fileTree: { pathId: '1', root: TREE, expanded: { 0: true }, shown: {}, loading: false, error: null },
    fileDetails: { path: DETAILS_PATH, index: 0, row: { change: 'modified', previousHash: HASH, currentHash: HASH }, loading: false, reply: { verified: false, expected_hash: HASH, actual_hash: HASH }, error: null },
    events: EVENTS, eventsTotal: 9, eventFilter: 'scans', notice: { text: 'x' }, initError: 'y', scanningPathIds: ['2'],
    feedback: feedback('running'), excludePatterns: ['*.tmp'],
  },
  {
    scanResults: RESULTS, fileTree: { pathId: '1', root: null, loading: true }, fileDetails: { path: DETAILS_PATH, index: 0, row: {}, loading: true },
    events: EVENTS, eventsTotal: 4, settings: { scanInterval: 60 }, feedback: feedback('done'), excludePatterns: [],
  },
  {
    scanResults: RESULTS, fileTree: { pathId: '1', root: null, loading: false, error: 'e' }, fileDetails: { path: DETAILS_PATH, loading: false, error: 'e' },
    feedback: feedback('failed'),
  },
  { scanResults: [], fileDetails: { path: 'p', loading: false, reply: { verified: true, expected_hash: HASH, actual_hash: HASH }, error: null } },
  {
    scanResults: RESULTS,
    fileDetails: { path: DETAILS_PATH, index: 0, row: { change: 'modified', previousHash: HASH, currentHash: HASH }, loading: false, reply: { verified: true, expected_hash: HASH, actual_hash: HASH }, error: null },
  },
];

function allMarkup() {
  const pages = [];
  const store = new Store();
  const app = new App(store, null, null);
  pages.push(app.render());
  for (const view of ['dashboard', 'files', 'integrity', 'events', 'settings']) {
    for (const integrityStatus of ['verified', 'compromised', 'scanning', 'unknown']) {
      for (const protectedPaths of [[], RECORDS]) {
        for (const chainStatus of ['valid', 'invalid', 'verifying', 'unverified']) {
          for (const extra of EXTRAS) {
            store.setState({
              ...new Store().getState(),
              loading: false,
              currentView: view,
              integrityStatus,
              protectedPaths,
              chainStatus,
              lastScanTime: protectedPaths.length ? '2026-01-01T00:00:00Z' : null,
              settings: protectedPaths.length ? { autoScan: false, verifyChainOnStartup: false } : new Store().getState().settings,
              ...extra,
            });
            pages.push(app.render());
          }
        }
      }
    }
  }
  return pages.join('\n');
}

test('every class the views emit exists in the built stylesheet', () => {
  const tokens = classTokens(allMarkup());
  assert.ok(tokens.size > 100, 'the markup was collected');
  const missing = [...tokens].filter((t) => !hasRuleFor(css, t)).sort();
  assert.deepEqual(missing, []);
});

test('the check itself tells a defined class from an undefined one', () => {
  for (const name of ['lg:grid-cols-4', 'w-0.5', 'bg-ostrivan-bg-primary/50', '-translate-y-1/2', 'py-1.5', 'active', 'status-dot-warning']) {
    assert.ok(hasRuleFor(css, name), name);
  }
  for (const name of ['lg:grid-cols-5', 'w-0', 'bg-ostrivan-bg', 'toggle-kno']) {
    assert.ok(!hasRuleFor(css, name), name);
  }
});
