// Every status the page shows is decided here, from the replies kept in the
// store: the overall (headline) status, each folder's, a first scan's baseline,
// the event chain's and whether a scan runs. The views only draw what these
// functions answer, so no two places can tell the user different things.
//
// The native side keeps its overall status in memory only, so a restart
// forgets it while every folder record still holds its last outcome and time:
// the records come first, and this run's own scans add only what the records
// cannot say (a scan running now, a scan that did not finish, a first scan, a
// folder that was not found).

// The text a scan gives for a folder whose root could not be read.
export const PATH_NOT_FOUND = 'Path not found: ';

const KNOWN = new Set(['verified', 'compromised', 'scanning', 'unknown']);

// A directory added and never scanned has no last scan; a record that says
// "unknown" was never scanned to an outcome either.
export function neverScanned(record) {
  return !record?.last_scan || record.status === 'unknown';
}

function timeOf(text) {
  const ms = typeof text === 'string' ? Date.parse(text) : NaN;
  return Number.isFinite(ms) ? ms : null;
}

// The newest of this run's full scan and every directory's last scan, as the
// text it came as; null when nothing was ever scanned.
export function newestScanTime(lastScanTime, records) {
  let newest = null;
  let newestMs = -Infinity;
  for (const text of [lastScanTime, ...(records ?? []).map((r) => r?.last_scan)]) {
    const ms = timeOf(text);
    if (ms !== null && ms > newestMs) {
      newest = text;
      newestMs = ms;
    }
  }
  return newest;
}

// What a full scan's reply says overall, with the native side's own rule:
// compromised if any directory is, else unknown if any scan failed, else verified.
export function overallFromScanResults(reply) {
  if (Array.isArray(reply)) {
    const statuses = reply.map((result) => result?.status);
    if (statuses.includes('compromised')) return 'compromised';
    if (statuses.some((s) => s !== 'verified')) return 'unknown';
    return 'verified';
  }
  if (reply && typeof reply === 'object' && KNOWN.has(reply.status)) return reply.status;
  return 'unknown';
}

// A first scan has no earlier manifest to compare with: the native side then
// reports every file as new. Two things together tell it from a rescan that
// found only new files: the directory's record carried no last scan when the
// scan started (only a recorded scan sets one), and the reply compared nothing
// (no file verified, modified or deleted). A failed scan is no baseline.
export function isBaselineScan(result, recordBefore) {
  if (!result || typeof result !== 'object' || !recordBefore) return false;
  if (recordBefore.last_scan) return false;
  if (result.status !== 'verified') return false;
  return ['verified_files', 'modified_files', 'deleted_files'].every((k) => (Number(result[k]) || 0) === 0);
}

// A scan that found the folder's root gone answers it compromised with the
// one error naming the path.
export function vanishedInResult(result) {
  return result?.status === 'compromised' && Array.isArray(result.errors)
    && result.errors.some((e) => typeof e === 'string' && e.startsWith(PATH_NOT_FOUND));
}

// After a restart only the record and the event chain remain. A vanished
// folder keeps its baseline's file count on its record, and its alert counts
// every one of those files deleted and nothing else; a folder that was merely
// emptied records a count of 0. A compromised record's last scan wrote the
// newest alert for the folder (a scan that finds a folder compromised writes
// its alert before its record), so that alert tells a vanished folder apart
// without a new scan. `events` are the loaded summaries, newest first.
function vanishedByAlert(record, events) {
  const count = Number(record?.file_count) || 0;
  if (record?.status !== 'compromised' || count === 0 || !Array.isArray(events)) return null;
  const alert = events.find((e) => e?.event_type === 'securityalert' && e.data && e.data.path === record.path);
  const data = alert?.data;
  if (!data || data.baseline !== undefined || data.chain !== undefined) return null;
  const total = data.changed_files_total ?? null;
  const onlyDeleted = Number(data.deleted_files) === count && Number(data.modified_files) === 0
    && (total === null ? false : Number(total) === count);
  return onlyDeleted ? alert : null;
}

// This run's newest result for a folder, or undefined.
function resultFor(results, pathId) {
  return Array.isArray(results) ? results.find((r) => r?.path_id === pathId) : undefined;
}

function fullScanRunning(state) {
  return state?.integrityStatus === 'scanning';
}

// A full scan or the scan of any one folder is running.
export function scanRunning(state) {
  return fullScanRunning(state) || (state?.scanningPathIds ?? []).length > 0;
}

// A verification made in this native run failed (the page's own, or the one
// the native side reported at start).
function chainFailed(state) {
  return state?.chainStatus === 'invalid';
}

// One folder's status, one of:
//   "scanning", "not-scanned", "baseline" (its first scan in this run),
//   "verified", "compromised", "vanished" (compromised: its root was not
//   found), "scan-failed" (this run's last scan of it got no outcome; the
//   record keeps the one before), "unknown" (a status the page does not know).
// `error` carries the scan's error text where there is one, `alert` the event
// that told a vanished folder after a restart.
export function folderStatus(record, state) {
  const scanning = fullScanRunning(state) || (state?.scanningPathIds ?? []).includes(record?.id);
  if (scanning) return { status: 'scanning' };
  const result = resultFor(state?.scanResults, record?.id);
  const errors = Array.isArray(result?.errors) ? result.errors.filter((e) => typeof e === 'string') : [];
  // A compromised record stands until a scan finds the folder sound again; a
  // later scan that failed does not take the alert back.
  if (record?.status === 'compromised' && !neverScanned(record)) {
    if (vanishedInResult(result)) return { status: 'vanished', error: errors.find((e) => e.startsWith(PATH_NOT_FOUND)) };
    const alert = result ? null : vanishedByAlert(record, state?.events);
    if (alert) return { status: 'vanished', alert };
    return { status: 'compromised' };
  }
  if (result && result.status !== 'verified' && result.status !== 'compromised') {
    return { status: 'scan-failed', error: errors[0] ?? null };
  }
  if (neverScanned(record)) return { status: 'not-scanned' };
  if (record.status === 'verified') return { status: result?.baseline === true ? 'baseline' : 'verified' };
  return { status: 'unknown' };
}

// Computed once per state object: every view of one render asks the same.
const folderCache = new WeakMap();

export function folderStatuses(state) {
  if (state && typeof state === 'object' && folderCache.has(state)) return folderCache.get(state);
  const records = Array.isArray(state?.protectedPaths) ? state.protectedPaths : [];
  const statuses = records.map((record) => ({ record, ...folderStatus(record, state) }));
  if (state && typeof state === 'object') folderCache.set(state, statuses);
  return statuses;
}

// The overall status the headline shows (the sidebar, the Status tile, the
// Dashboard's card, the Integrity Check banner).
//
// `status` is one of "verified", "compromised", "scanning", "unknown" (the keys
// of the views' look tables). "compromised" is the alert state: a folder is
// compromised or not found, or this run's last chain verification failed;
// `alert` says which. `reason` tells the neutral cases apart so that they can
// say what they are instead of a bare "Unknown".
export function overallStatus(state) {
  const records = Array.isArray(state?.protectedPaths) ? state.protectedPaths : [];
  const lastScan = newestScanTime(state?.lastScanTime, records);
  const unscanned = records.filter(neverScanned).length;
  const folders = folderStatuses(state);
  const vanished = folders.filter((f) => f.status === 'vanished').map((f) => f.record?.path ?? '');
  const compromised = records.filter((r) => r?.status === 'compromised').length - vanished.length;
  const chain = chainFailed(state);
  const alert = compromised > 0 || vanished.length > 0 || chain ? { compromised, vanished, chain } : null;
  const result = (status, reason = null) => ({ status, reason, alert: status === 'compromised' ? alert : null, lastScan, folders: records.length, unscanned });

  if (scanRunning(state)) return result('scanning');
  if (alert) return result('compromised');
  if (records.length === 0) return result('unknown', 'no-folders');
  if (unscanned > 0) return result('unknown', 'not-scanned');
  if (state?.scanIncomplete === true) return result('unknown', 'scan-incomplete');
  if (records.some((r) => r?.status !== 'verified')) return result('unknown', 'unknown');
  return result('verified');
}

// What one scan reply says for the line beside the button that started it:
// "compromised", "incomplete" (a folder got no outcome), "baseline" (only
// first scans) or "verified".
export function scanOutcome(results) {
  const list = Array.isArray(results) ? results : [results];
  if (list.some((r) => r?.status === 'compromised')) return 'compromised';
  if (list.some((r) => r?.status !== 'verified')) return 'incomplete';
  if (list.length > 0 && list.every((r) => r.baseline === true)) return 'baseline';
  return 'verified';
}

// The change each file of one result was found with, by relative path; built
// once per result, since a tree asks for every row it draws.
const changeCache = new WeakMap();

function changesOf(result) {
  if (!changeCache.has(result)) changeCache.set(result, new Map(result.changed_files.map((c) => [c?.path, c?.change])));
  return changeCache.get(result);
}

// What the last scan in this page's life says about one file of a directory:
// its change kind, "verified" when the scan saw it unchanged, or null when no
// complete result of that directory is known (a baseline checked nothing).
export function fileStatusFromScan(results, pathId, relativePath) {
  const result = resultFor(results, pathId);
  if (!result || result.baseline === true || result.changed_files_truncated || !Array.isArray(result.changed_files)) return null;
  if (Array.isArray(result.errors) && result.errors.length > 0) return null;
  return changesOf(result).get(relativePath) ?? 'verified';
}
