import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  chainView, fileStatusFromScan, folderStatus, lastScanOf, newestScanTime, neverScanned, overallFromScanResults, overallStatus, scanOutcome,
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
    { status: 'unknown', reason: 'not-scanned', alert: null, lastScan: T1, folders: 3, unscanned: 2, failed: [], baselineOnly: 0, baselineFiles: 0, thisSession: false });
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
  for (const [own, records, expected] of cases) assert.equal(newestScanTime(own, records.map((r) => r.last_scan)), expected, JSON.stringify([own, records]));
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
  assert.deepEqual(scanPathFeedback(first, null, '14:02'), { state: 'done', text: 'Scan finished at 14:02: baseline recorded, 30 files' });
  assert.deepEqual(scanPathFeedback(reply('a', { total_files: 3, verified_files: 3 }), null, '14:02'), { state: 'done', text: 'Scan finished at 14:02: verified' });
  // The folders' facts mark the first scans, and only those.
  const facts = { folders: [{ id: 'a', status: 'verified', status_at: T1, first_scan_only: true, baseline: 'intact' }, { id: 'b', status: 'verified', status_at: T1, first_scan_only: false, baseline: 'intact' }] };
  const state = { protectedPaths: [scanned('a', 'verified'), scanned('b', 'verified')], facts };
  const marked = markBaselines([reply('a', { total_files: 3, new_files: 3 }), reply('b', { total_files: 3, new_files: 3 })], state);
  assert.deepEqual(marked.map((r) => r.baseline === true), [true, false]);
  const rescanned = markBaselines(marked, { ...state, facts: { folders: facts.folders.map((f) => ({ ...f, first_scan_only: false })) } });
  assert.deepEqual(rescanned.map((r) => r.baseline === true), [false, false], 'a later scan compared');
  assert.equal(markBaselines(null, state), null);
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
  // A folder not found is told by its facts, not by the error's text.
  assert.deepEqual(scanPathFeedback(gone('c'), { status: 'vanished' }, '14:02'), { state: 'failed', text: 'Scan finished at 14:02: folder not found' });
  assert.deepEqual(scanPathFeedback(gone('c'), { status: 'compromised' }, '14:02'), { state: 'failed', text: 'Scan finished at 14:02: changes found' });
  assert.deepEqual(scanPathFeedback(failed, null, '14:02'), { state: 'warning', text: 'Scan finished at 14:02: no outcome' });
});


// One folder's facts as the native side states them, over a verified folder
// whose last scan compared its files.
const fact = (id, over = {}) => ({
  id, path: `/d/${id}`, status: 'verified', status_at: T1, file_count: 3, first_scan_only: false, baseline: 'intact',
  failed_scan: null, compromise: null, ...over,
});
const compromise = (reason, over = {}) => ({
  reason, event_id: `alert-${reason}`, sequence: 4, timestamp: T2, changed_files_total: 3, modified_files: 0, deleted_files: 3, ...over,
});
const chainFact = (over = {}) => ({ length: 9, recorded_finding: null, start_finding: null, verification: 'not_run', intact: true, ...over });
const finding = (kind) => ({ kind, event_id: `rec-${kind}`, sequence: 2, timestamp: T1, message: 'recorded' });
// A state after a restart: the records say `status`, the facts say the rest,
// no event is loaded and no scan of this session ran.
const restarted = (folders, chain = {}, extra = {}) => ({
  protectedPaths: folders.map((f) => ({ id: f.id, path: f.path, file_count: f.file_count, status: f.status, last_scan: f.status_at })),
  facts: { folders, last_full_scan: null, chain: chainFact(chain) },
  events: [],
  ...extra,
});

test('after a restart each folder reads its facts, whatever the loaded events hold', () => {
  const cases = [
    // [what, folder facts, status, reason, changes]
    ['verified, compared', fact('a'), 'verified', undefined, undefined],
    ['a baseline only', fact('a', { first_scan_only: true }), 'baseline', undefined, undefined],
    ['never scanned', fact('a', { status: 'unknown', status_at: null, baseline: 'none', file_count: 0 }), 'not-scanned', undefined, undefined],
    ['its last scan failed: the earlier good scan does not vouch',
      fact('a', { status: 'unknown', failed_scan: { error: 'IO error: Permission denied', at: T3 } }), 'scan-failed', undefined, undefined],
    ['its manifest deleted while stopped', fact('a', { baseline: 'missing' }), 'baseline-lost', undefined, undefined],
    ['its manifest altered while stopped', fact('a', { baseline: 'altered' }), 'baseline-lost', undefined, undefined],
    ['compromised, files changed', fact('a', { status: 'compromised', compromise: compromise('changed', { changed_files_total: 7000 }) }), 'compromised', 'changed', 7000],
    ['not found, however old its alert', fact('a', { status: 'compromised', compromise: compromise('not_found') }), 'vanished', 'not_found', 3],
    ['not found, its manifest lost too', fact('a', { status: 'compromised', baseline: 'missing', compromise: compromise('not_found') }), 'vanished', 'not_found', 3],
    ['a missing baseline is not "files changed"', fact('a', { status: 'compromised', compromise: compromise('baseline_missing') }), 'compromised', 'baseline_missing', 3],
    ['an altered baseline', fact('a', { status: 'compromised', compromise: compromise('baseline_altered', { changed_files_total: 1 }) }), 'compromised', 'baseline_altered', 1],
    ['an alert from before reasons: every baseline file deleted, nothing else', fact('a', { status: 'compromised', compromise: compromise(null) }), 'vanished', 'not_found', 3],
    ['an alert from before reasons that modified a file', fact('a', { status: 'compromised', compromise: compromise(null, { modified_files: 1, deleted_files: 2 }) }), 'compromised', 'changed', 3],
    ['an alert from before totals', fact('a', { status: 'compromised', compromise: compromise(null, { changed_files_total: null }) }), 'compromised', 'changed', null],
    ['compromised with no alert found', fact('a', { status: 'compromised' }), 'compromised', 'changed', null],
  ];
  for (const [what, folder, status, reason, changes] of cases) {
    const state = restarted([folder]);
    const found = folderStatus(state.protectedPaths[0], state);
    assert.deepEqual([found.status, found.reason, found.changes], [status, reason, changes], what);
  }
  const failed = restarted([fact('a', { status: 'unknown', failed_scan: { error: 'IO error: Permission denied', at: T3 } })]);
  assert.deepEqual([folderStatus(failed.protectedPaths[0], failed).error, folderStatus(failed.protectedPaths[0], failed).failedAt], ['IO error: Permission denied', T3]);
  const old = restarted([fact('a', { status: 'compromised', compromise: compromise('not_found') })]);
  assert.deepEqual(folderStatus(old.protectedPaths[0], old).alert, { eventId: 'alert-not_found', sequence: 4, at: T2, changes: 3 }, 'the alert is named for the way to it');
});

test('after a restart the headline and the chain read the facts: no all-clear the records do not hold', () => {
  const cases = [
    // [what, folders, chain facts, extra state, headline status, reason, chain state]
    ['every folder compared and verified at an earlier scan', [fact('a')], {}, {}, 'verified', null, 'unverified'],
    ['a cut recorded long ago, older than every loaded event', [fact('a')], { recorded_finding: finding('cut') }, {}, 'compromised', null, 'recorded'],
    ['a cut the chain cannot show: found at this start by the kept view', [fact('a')], { recorded_finding: finding('view_missing'), start_finding: 'view_missing' }, {}, 'compromised', null, 'recorded'],
    ['a cut found at this start whose record could not be written', [fact('a')], { start_finding: 'cut', intact: false }, {}, 'compromised', null, 'recorded'],
    ['this run\'s loads found the chain changed', [fact('a')], { intact: false }, {}, 'compromised', null, 'invalid'],
    ['a verification of this run failed', [fact('a')], { verification: 'failed', intact: false }, {}, 'compromised', null, 'invalid'],
    ['a verification of this run passed', [fact('a')], { verification: 'passed' }, {}, 'verified', null, 'valid'],
    ['a recorded cut, verified intact since', [fact('a')], { recorded_finding: finding('cut'), verification: 'passed' }, {}, 'compromised', null, 'recorded'],
    ['a failed scan', [fact('a', { status: 'unknown', failed_scan: { error: 'IO error', at: T3 } })], {}, {}, 'unknown', 'scan-failed', 'unverified'],
    ['a baseline only', [fact('a', { first_scan_only: true })], {}, {}, 'unknown', 'baseline', 'unverified'],
    ['a baseline beside a compared folder', [fact('a', { first_scan_only: true }), fact('b')], {}, {}, 'verified', null, 'unverified'],
    ['a manifest deleted while stopped', [fact('a', { baseline: 'missing' })], {}, {}, 'compromised', null, 'unverified'],
    ['a folder lost with its manifest', [fact('a', { status: 'compromised', baseline: 'missing', compromise: compromise('not_found') })], {}, {}, 'compromised', null, 'unverified'],
    ['a scan runs', [fact('a')], { recorded_finding: finding('cut') }, { integrityStatus: 'scanning' }, 'scanning', null, 'recorded'],
    ['a check runs', [fact('a')], { verification: 'failed' }, { chainStatus: 'verifying' }, 'verified', null, 'verifying'],
  ];
  for (const [what, folders, chain, extra, status, reason, chainState] of cases) {
    const state = restarted(folders, chain, extra);
    const overall = overallStatus(state);
    assert.deepEqual([overall.status, overall.reason, chainView(state).status], [status, reason, chainState], what);
  }
  // What the alert is about, from the facts alone.
  assert.deepEqual(overallStatus(restarted([fact('a', { baseline: 'missing' })])).alert.baselineLost, [{ path: '/d/a', baseline: 'missing' }]);
  const cut = overallStatus(restarted([fact('a')], { recorded_finding: finding('cut') })).alert.chainRecord;
  assert.deepEqual(cut, { kind: 'cut', at: T1, eventId: 'rec-cut', sequence: 2, message: 'recorded', atStart: false });
  assert.equal(chainView(restarted([fact('a')], { recorded_finding: finding('cut'), verification: 'passed' })).verified, true);
  assert.equal(chainView(restarted([fact('a')], { length: 9 })).length, 9, 'the chain\'s length as the file holds it now');
  assert.equal(overallStatus(restarted([fact('a')])).thisSession, false, 'an earlier session\'s result');
  assert.equal(overallStatus(restarted([fact('a')], {}, { scanResults: [reply('a', { total_files: 3, verified_files: 3 })] })).thisSession, true);
});

test('the last scan is the newest the records and the whole chain hold', () => {
  const cases = [
    ['a full scan with nothing protected, after a restart', restarted([], {}, { facts: { folders: [], last_full_scan: { at: T2, event_id: 'e', status: 'verified' }, chain: chainFact() } }), T2],
    ['a failed scan after the last good one', restarted([fact('a', { status: 'unknown', failed_scan: { error: 'x', at: T3 } })]), T3],
    ['the last good scan', restarted([fact('a', { status_at: T2 })]), T2],
    ['nothing ever scanned', restarted([fact('a', { status: 'unknown', status_at: null, baseline: 'none' })]), null],
  ];
  for (const [what, state, expected] of cases) assert.equal(lastScanOf(state), expected, what);
});
