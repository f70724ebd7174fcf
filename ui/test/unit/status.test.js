import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  chainView, fileStatusFromScan, folderStatus, isBaselineScan, newestScanTime, neverScanned, overallFromScanResults, overallStatus, scanOutcome,
} from '../../src/status.js';
import { scanFeedback, scanPathFeedback } from '../../src/feedback.js';
import { changedFileRows, markBaselines, scanOverview } from '../../src/scan-results.js';

const T1 = '2026-03-01T10:00:00Z';
const T2 = '2026-03-02T09:30:00.123456789Z';
const T3 = '2026-03-03T08:00:00.5Z';
const scanned = (id, status, at = T1) => ({ id, path: `/d/${id}`, file_count: 3, status, last_scan: at });
const added = (id) => ({ id, path: `/d/${id}`, file_count: 0, status: 'unknown', last_scan: null });

test('the overall status follows the records, whatever the run says of itself', () => {
  const cases = [
    // [what, state, status, reason]
    ['nothing protected, never scanned', {}, 'unknown', 'no-folders'],
    ['nothing protected after a scan of this run', { integrityStatus: 'verified', lastScanTime: T1 }, 'unknown', 'no-folders'],
    ['a restart: a compromised folder, the run knows nothing', { protectedPaths: [scanned('a', 'verified'), scanned('b', 'compromised')] }, 'compromised', null],
    ['a restart: every folder scanned and verified', { protectedPaths: [scanned('a', 'verified'), scanned('b', 'verified')] }, 'verified', null],
    ['one folder added and never scanned', { protectedPaths: [added('a')] }, 'unknown', 'not-scanned'],
    ['a folder added after this run scanned the others', { integrityStatus: 'verified', lastScanTime: T1, protectedPaths: [scanned('a', 'verified'), added('b')] }, 'unknown', 'not-scanned'],
    ['a compromised folder outweighs an unscanned one', { protectedPaths: [added('a'), scanned('b', 'compromised')] }, 'compromised', null],
    ['the run found a folder compromised, Scan Now re-baselined it', { integrityStatus: 'compromised', lastScanTime: T1, protectedPaths: [scanned('a', 'verified')] }, 'verified', null],
    ['a full scan runs', { integrityStatus: 'scanning', protectedPaths: [scanned('a', 'compromised')] }, 'scanning', null],
    ['one folder is scanned by Scan Now', { scanningPathIds: ['a'], protectedPaths: [added('a')] }, 'scanning', null],
    ['the run\'s last full scan did not finish', { integrityStatus: 'unknown', scanIncomplete: true, protectedPaths: [scanned('a', 'verified')] }, 'unknown', 'scan-incomplete'],
    ['an incomplete scan still shows the alert it found', { scanIncomplete: true, protectedPaths: [scanned('a', 'compromised')] }, 'compromised', null],
    ['a record status the page does not know', { protectedPaths: [scanned('a', 'modified')] }, 'unknown', 'unknown'],
    ['a record that says unknown although it has a time', { protectedPaths: [scanned('a', 'unknown')] }, 'unknown', 'not-scanned'],
  ];
  for (const [what, state, status, reason] of cases) {
    const overall = overallStatus(state);
    assert.deepEqual([overall.status, overall.reason], [status, reason], what);
  }
  assert.deepEqual(overallStatus({ protectedPaths: [added('a'), scanned('b', 'verified'), added('c')] }),
    { status: 'unknown', reason: 'not-scanned', alert: null, lastScan: T1, folders: 3, unscanned: 2 });
});

test('the last scan is the newest of this run\'s full scan and every folder\'s last scan', () => {
  const cases = [
    [null, [], null],
    [null, [added('a')], null],
    [null, [scanned('a', 'verified', T2), scanned('b', 'verified', T1)], T2],
    [T1, [scanned('a', 'verified', T3)], T3],
    [T3, [scanned('a', 'verified', T2)], T3],
    ['not a time', [scanned('a', 'verified', 'nor this'), scanned('b', 'verified', T1)], T1],
  ];
  for (const [own, records, expected] of cases) assert.equal(newestScanTime(own, records), expected, JSON.stringify([own, records]));
  assert.equal(overallStatus({ protectedPaths: [scanned('a', 'compromised', T2)] }).lastScan, T2, 'a restart keeps the folder\'s time');
});

test('never scanned: no last scan, or no outcome', () => {
  assert.equal(neverScanned(added('a')), true);
  assert.equal(neverScanned(scanned('a', 'unknown')), true);
  assert.equal(neverScanned(scanned('a', 'verified')), false);
  assert.equal(neverScanned(scanned('a', 'compromised')), false);
  assert.equal(neverScanned(undefined), true);
});

test('overall status after a full scan', () => {
  const r = (status) => ({ status });
  const cases = [
    [[], 'verified'],
    [[r('verified'), r('verified')], 'verified'],
    [[r('verified'), r('compromised'), r('unknown')], 'compromised'],
    [[r('unknown')], 'unknown'],
    [[r('verified'), r('unknown')], 'unknown'],
    [[r('verified'), null], 'unknown'],
    [{ status: 'verified' }, 'verified'],
    [{ status: 'bogus' }, 'unknown'],
    [null, 'unknown'],
  ];
  for (const [reply, expected] of cases) assert.equal(overallFromScanResults(reply), expected, JSON.stringify(reply));
});

const reply = (id, counts) => ({
  path_id: id, path: `/d/${id}`, status: 'verified', total_files: 0, verified_files: 0, modified_files: 0, new_files: 0, deleted_files: 0,
  errors: [], changed_files: [], changed_files_truncated: false, ...counts,
});

test('a first scan is told from the record before it and the reply together', () => {
  const first = reply('a', { total_files: 30, new_files: 30, changed_files: [{ path: 'x', change: 'new', previous_hash: null, current_hash: 'h' }] });
  const cases = [
    ['no last scan before, nothing compared', first, added('a'), true],
    ['an empty folder scanned the first time', reply('a', {}), added('a'), true],
    ['the folder was scanned before (an empty folder that filled up)', first, scanned('a', 'verified'), false],
    ['no last scan, yet files were compared: an earlier manifest whose record was not saved', reply('a', { total_files: 3, verified_files: 2, new_files: 1 }), added('a'), false],
    ['no last scan, a file deleted', reply('a', { total_files: 2, deleted_files: 1, status: 'compromised' }), added('a'), false],
    ['a scan that failed', reply('a', { status: 'unknown', errors: ['IO error: gone'] }), added('a'), false],
    ['a record the page never saw', first, undefined, false],
    ['no reply', null, added('a'), false],
  ];
  for (const [what, result, before, expected] of cases) assert.equal(isBaselineScan(result, before), expected, what);

  const marked = markBaselines([first, reply('b', { total_files: 4, verified_files: 4 })], [added('a'), scanned('b', 'verified')]);
  assert.deepEqual(marked.map((r) => r.baseline === true), [true, false]);
  assert.equal(first.baseline, undefined, 'the reply itself is left as it came');
  assert.equal(markBaselines(null, []), null);
});

test('a baseline is no change: the overview counts it as recorded, the table and tree leave it out', () => {
  const base = { ...reply('a', { total_files: 30, new_files: 30, changed_files: [{ path: 'x', change: 'new', current_hash: 'h' }] }), baseline: true };
  const rescan = reply('b', { total_files: 5, verified_files: 4, modified_files: 1, changed_files: [{ path: 'y', change: 'modified', previous_hash: 'p', current_hash: 'c' }] });
  const overview = scanOverview([base, rescan]);
  assert.deepEqual({ ...overview, errors: undefined, durationMs: undefined }, {
    baselineFiles: 30, baselineFolders: 1, comparedFolders: 1,
    total: 35, verified: 4, modified: 1, added: 0, deleted: 0, errors: undefined, durationMs: undefined,
  });
  assert.deepEqual(changedFileRows([base, rescan]).map((r) => r.relativePath), ['y']);
  assert.equal(fileStatusFromScan([base], 'a', 'x'), null, 'nothing was checked');
  assert.equal(fileStatusFromScan([rescan], 'b', 'y'), 'modified');
});

test('Scan Now on a folder for the first time says it recorded a baseline', () => {
  const first = { ...reply('a', { total_files: 30, new_files: 30 }), baseline: true };
  assert.deepEqual(scanPathFeedback(first, '14:02'), { state: 'done', text: 'Scan finished at 14:02: baseline recorded, 30 files' });
  assert.deepEqual(scanPathFeedback(reply('a', { total_files: 3, verified_files: 3 }), '14:02'), { state: 'done', text: 'Scan finished at 14:02: verified' });
});

const gone = (id) => ({
  path_id: id, path: `/d/${id}`, status: 'compromised', total_files: 0, verified_files: 0, modified_files: 0, new_files: 0, deleted_files: 3,
  merkle_root: null, errors: [`Path not found: /d/${id}`],
  changed_files: ['a', 'b', 'c'].map((p) => ({ path: p, change: 'deleted', previous_hash: 'h', current_hash: null })), changed_files_truncated: false,
});
const alertFor = (path, at, data = {}) => ({
  id: `alert-${path}`, sequence: 9, timestamp: at, event_type: 'securityalert', severity: 'critical', message: `Integrity violation detected in: ${path}`,
  has_signature: true,
  data: { deleted_files: 3, modified_files: 0, path, changed_files_total: 3, changed_files_truncated: false, changed_files: [], ...data },
});

test('the headline is an alert when a folder is compromised or not found, or this run\'s chain check failed, and says which', () => {
  const cases = [
    // [what, state, status, alert]
    ['every folder verified, the chain check failed', { protectedPaths: [scanned('a', 'verified')], chainStatus: 'invalid' }, 'compromised', { compromised: 0, vanished: [], chain: true, chainRecord: null }],
    ['nothing protected, the chain check failed', { chainStatus: 'invalid' }, 'compromised', { compromised: 0, vanished: [], chain: true, chainRecord: null }],
    ['a folder not scanned yet, the chain check failed', { protectedPaths: [added('a')], chainStatus: 'invalid' }, 'compromised', { compromised: 0, vanished: [], chain: true, chainRecord: null }],
    ['a compromised folder and a failed check', { protectedPaths: [scanned('a', 'compromised')], chainStatus: 'invalid' }, 'compromised', { compromised: 1, vanished: [], chain: true, chainRecord: null }],
    ['a folder found gone in this run', { protectedPaths: [scanned('a', 'compromised')], scanResults: [gone('a')] }, 'compromised', { compromised: 0, vanished: ['/d/a'], chain: false, chainRecord: null }],
    ['a chain not verified yet is no alert', { protectedPaths: [scanned('a', 'verified')], chainStatus: 'unverified' }, 'verified', null],
    ['a passed check is no alert', { protectedPaths: [scanned('a', 'verified')], chainStatus: 'valid' }, 'verified', null],
    ['a scan running outranks the alert until it answers', { protectedPaths: [scanned('a', 'verified')], chainStatus: 'invalid', integrityStatus: 'scanning' }, 'scanning', null],
  ];
  for (const [what, state, status, alert] of cases) {
    const overall = overallStatus(state);
    assert.deepEqual([overall.status, overall.alert], [status, alert], what);
  }
});

test('each folder\'s status, from its record and this run\'s results', () => {
  const T = '2026-03-01T10:00:00Z';
  const later = '2026-03-01T10:00:01Z';
  const earlier = '2026-03-01T09:00:00Z';
  const record = (status, extra = {}) => ({ id: 'a', path: '/d/a', file_count: 3, status, last_scan: T, ...extra });
  const failedScan = { ...reply('a', {}), status: 'unknown', errors: ['IO error: Permission denied (os error 13)'] };
  const cases = [
    // [what, record, state, status]
    ['never scanned', added('a'), {}, 'not-scanned'],
    ['a full scan runs', record('verified'), { integrityStatus: 'scanning' }, 'scanning'],
    ['its own scan runs', record('verified'), { scanningPathIds: ['a'] }, 'scanning'],
    ['verified', record('verified'), {}, 'verified'],
    ['its first scan in this run', record('verified'), { scanResults: [{ ...reply('a', {}), baseline: true }] }, 'baseline'],
    ['compromised', record('compromised'), {}, 'compromised'],
    ['gone, said by this run\'s scan', record('compromised'), { scanResults: [gone('a')] }, 'vanished'],
    ['gone, said by its alert after a restart', record('compromised'), { events: [alertFor('/d/a', later)] }, 'vanished'],
    ['the alert as the scan writes it, just before the record', record('compromised'), { events: [alertFor('/d/a', earlier)] }, 'vanished'],
    ['only the newest alert of the folder counts', record('compromised'), { events: [alertFor('/d/a', later, { deleted_files: 1, changed_files_total: 3, modified_files: 2 }), alertFor('/d/a', earlier)] }, 'compromised'],
    ['an emptied folder records no files: not gone', record('compromised', { file_count: 0 }), { events: [alertFor('/d/a', later, { deleted_files: 0 })] }, 'compromised'],
    ['every file deleted and others added: not gone', record('compromised'), { events: [alertFor('/d/a', later, { changed_files_total: 6 })] }, 'compromised'],
    ['a modified file: not gone', record('compromised'), { events: [alertFor('/d/a', later, { deleted_files: 2, modified_files: 1 })] }, 'compromised'],
    ['an alert without the changed-files total cannot tell', record('compromised'), { events: [alertFor('/d/a', later, { changed_files_total: undefined })] }, 'compromised'],
    ['a lost baseline is not a vanished folder', record('compromised'), { events: [alertFor('/d/a', later, { baseline: 'missing' })] }, 'compromised'],
    ['another folder\'s alert', record('compromised'), { events: [alertFor('/d/b', later)] }, 'compromised'],
    ['an alert without data (an older program)', record('compromised'), { events: [{ ...alertFor('/d/a', later), data: undefined }] }, 'compromised'],
    ['this run\'s scan failed: the record keeps its last outcome, the folder says so', record('verified'), { scanResults: [failedScan] }, 'scan-failed'],
    ['a failed scan does not take a compromised record back', record('compromised'), { scanResults: [failedScan] }, 'compromised'],
    ['a status the page does not know', record('modified'), {}, 'unknown'],
  ];
  for (const [what, r, state, status] of cases) assert.equal(folderStatus(r, { protectedPaths: [r], ...state }).status, status, what);
  assert.equal(folderStatus(record('verified'), { scanResults: [failedScan] }).error, 'IO error: Permission denied (os error 13)');
  assert.equal(folderStatus(record('compromised'), { scanResults: [gone('a')] }).error, 'Path not found: /d/a');
});

test('a scan\'s outcome beside its button: no tick for an incomplete scan, an alert for a folder not found', () => {
  const ok = reply('a', { total_files: 2, verified_files: 2 });
  const failed = { ...reply('b', {}), status: 'unknown', errors: ['IO error: gone'] };
  const cases = [
    [[ok], 'verified', { state: 'done', text: 'Scan finished at 14:02' }],
    [[ok, failed], 'incomplete', { state: 'warning', text: 'Scan finished at 14:02: incomplete, 1 folder not scanned' }],
    [[ok, gone('c')], 'compromised', { state: 'failed', text: 'Scan finished at 14:02: changes found' }],
    [[], 'verified', { state: 'done', text: 'Scan finished at 14:02' }],
    [null, 'incomplete', { state: 'warning', text: 'Scan finished at 14:02: incomplete, no outcome' }],
  ];
  for (const [results, outcome, line] of cases) {
    assert.equal(scanOutcome(results), outcome, JSON.stringify(results));
    assert.deepEqual(scanFeedback(results, '14:02'), line, JSON.stringify(results));
  }
  assert.deepEqual(scanPathFeedback(gone('c'), '14:02'), { state: 'failed', text: 'Scan finished at 14:02: folder not found' });
  assert.deepEqual(scanPathFeedback(failed, '14:02'), { state: 'warning', text: 'Scan finished at 14:02: no outcome' });
});

test('why a folder is compromised is the reason its alert names; older alerts fall back to what they tell', () => {
  const T = '2026-03-01T10:00:00Z';
  const before = '2026-03-01T09:59:00Z';
  const since = '2026-03-01T10:00:30Z';
  const record = { id: 'a', path: '/d/a', file_count: 3, status: 'compromised', last_scan: T };
  const alert = (data, at = T) => alertFor('/d/a', at, data);
  const changedHere = { ...reply('a', { modified_files: 2, new_files: 1 }), status: 'compromised' };
  const cases = [
    // [what, state, status, reason, changes]
    ['not found, its baseline lost too: the reason says it, the counts could not',
      { events: [alert({ reason: 'not_found', baseline: 'missing' })] }, 'vanished', 'not_found', 3],
    ['every file deleted with the root still there: changed, though the counts match the record',
      { events: [alert({ reason: 'changed' })] }, 'compromised', 'changed', 3],
    ['a lost baseline', { events: [alert({ reason: 'baseline_missing', baseline: 'missing', changed_files_total: 3 })] }, 'compromised', 'baseline_missing', 3],
    ['an altered baseline', { events: [alert({ reason: 'baseline_altered', baseline: 'altered', changed_files_total: 1 })] }, 'compromised', 'baseline_altered', 1],
    ['a mass change after a restart counts its changes, not the folder',
      { events: [alert({ reason: 'changed', deleted_files: 1000, modified_files: 5000, changed_files_total: 7000 })] }, 'compromised', 'changed', 7000],
    ['this run\'s scan: the alert written since it started decides, not the error text',
      { scanResults: [gone('a')], scanStarts: { a: before }, events: [alert({ reason: 'changed' })] }, 'compromised', 'changed', 3],
    ['this run\'s scan before its alert is loaded: an older alert is not its alert',
      { scanResults: [changedHere], scanStarts: { a: since }, events: [alert({ reason: 'not_found' })] }, 'compromised', 'changed', 3],
    ['an alert from before reasons: every baseline file deleted, nothing else',
      { events: [alert({})] }, 'vanished', 'not_found', 3],
    ['an alert from before reasons with a lost baseline', { events: [alert({ baseline: 'missing' })] }, 'compromised', 'baseline_missing', 3],
    ['an alert from before totals: no count', { events: [alert({ deleted_files: 1, modified_files: 1, changed_files_total: undefined })] }, 'compromised', 'changed', null],
    ['no alert loaded', {}, 'compromised', 'changed', null],
  ];
  for (const [what, state, status, reason, changes] of cases) {
    const folder = folderStatus(record, { protectedPaths: [record], ...state });
    assert.deepEqual([folder.status, folder.reason, folder.changes], [status, reason, changes], what);
  }
});

test('a record of tampering with the chain keeps the headline and the chain\'s state from saying "no tampering"', () => {
  const T = '2026-03-01T10:00:00Z';
  const record = (chain, extra = {}) => ({
    id: `rec-${chain}`, sequence: 7, timestamp: T, event_type: 'securityalert', severity: 'critical', message: 'recorded', has_signature: true,
    data: { chain, ...extra },
  });
  const info = { id: 'i', sequence: 8, timestamp: T, event_type: 'appstart', severity: 'info', message: 'App started', data: {} };
  const folders = [scanned('a', 'verified')];
  const cases = [
    // [what, chainStatus, events, chain state, overall status]
    ['a cut, verified intact since', 'valid', [info, record('cut', { missing_events: 2, last_known_sequence: 6 })], 'recorded', 'compromised'],
    ['a cut, not verified in this session', 'unverified', [record('cut')], 'recorded', 'compromised'],
    ['a changed event', 'valid', [record('changed')], 'recorded', 'compromised'],
    ['the chain missing at start', 'valid', [record('missing', { scanned_folders: 1 })], 'recorded', 'compromised'],
    ['the chain empty at start', 'valid', [record('empty', { scanned_folders: 1 })], 'recorded', 'compromised'],
    ['a failed check says more than the record', 'invalid', [record('cut')], 'invalid', 'compromised'],
    ['a check running', 'verifying', [record('cut')], 'verifying', 'compromised'],
    ['a folder alert is no chain record', 'valid', [alertFor('/d/a', T)], 'valid', 'verified'],
    ['a chain member the page does not know', 'valid', [record('rewound')], 'valid', 'verified'],
    ['nothing recorded', 'valid', [info], 'valid', 'verified'],
  ];
  for (const [what, chainStatus, events, chain, overall] of cases) {
    const state = { protectedPaths: folders, chainStatus, events };
    assert.equal(chainView(state).status, chain, what);
    assert.equal(overallStatus(state).status, overall, what);
  }
  const state = { protectedPaths: folders, chainStatus: 'valid', events: [info, record('cut', { missing_events: 2, last_known_sequence: 6 }), record('missing')] };
  assert.deepEqual(chainView(state), { status: 'recorded', verified: true, record: { kind: 'cut', at: T, eventId: 'rec-cut', missingEvents: 2, lastKnownSequence: 6 } }, 'the newest record');
  assert.deepEqual(overallStatus(state).alert, { compromised: 0, vanished: [], chain: false, chainRecord: chainView(state).record });
});
