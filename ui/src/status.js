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
// one error naming the path. Only alerts written before the alert carried its
// reason need this.
export function vanishedInResult(result) {
  return result?.status === 'compromised' && Array.isArray(result.errors)
    && result.errors.some((e) => typeof e === 'string' && e.startsWith(PATH_NOT_FOUND));
}

// Why the native side found a folder compromised, as its alert names it.
export const FOLDER_REASONS = ['changed', 'not_found', 'baseline_missing', 'baseline_altered'];

// The kinds of record the native side writes into the chain when it finds the
// chain itself tampered with (the `chain` member of such an alert).
export const CHAIN_RECORDS = ['cut', 'changed', 'missing', 'empty'];

function timeOfEvent(event) {
  return timeOf(event?.timestamp);
}

function isAlert(event) {
  return event?.event_type === 'securityalert' && event.data && typeof event.data === 'object';
}

// The alert a folder's last scan wrote: the newest loaded alert about its
// path (a scan that finds a folder compromised writes its alert before its
// record). When this run scanned the folder, only an alert written since that
// scan started counts: until the events are fetched again the newest loaded
// one may be an older scan's. `events` are the loaded summaries, newest first.
function folderAlertOf(record, events, result, startedAt) {
  if (!Array.isArray(events) || typeof record?.path !== 'string') return null;
  const alert = events.find((e) => isAlert(e) && e.data.chain === undefined && e.data.path === record.path) ?? null;
  if (!alert || !result) return alert;
  const since = timeOf(startedAt);
  const at = timeOfEvent(alert);
  return since !== null && at !== null && at >= since ? alert : null;
}

// An alert from before the alert named its reason: a vanished folder keeps
// its baseline's file count on its record, and its alert counts every one of
// those files deleted and nothing else; a folder that was merely emptied
// records a count of 0.
function vanishedByCounts(record, data) {
  const count = Number(record?.file_count) || 0;
  if (count === 0 || data.baseline !== undefined) return false;
  const total = data.changed_files_total ?? null;
  return Number(data.deleted_files) === count && Number(data.modified_files) === 0
    && (total === null ? false : Number(total) === count);
}

// Why a compromised folder is compromised: the reason its alert names, else
// (an older alert, or none loaded yet) what the older forms still tell.
function reasonOf(record, alert, result) {
  const data = alert?.data;
  if (data && FOLDER_REASONS.includes(data.reason)) return data.reason;
  if (vanishedInResult(result)) return 'not_found';
  if (data && !result && vanishedByCounts(record, data)) return 'not_found';
  if (data?.baseline === 'missing') return 'baseline_missing';
  if (data?.baseline === 'altered') return 'baseline_altered';
  return 'changed';
}

// How many files changed: this run's result counts them, else the alert's
// total; null when neither says (never the folder's file count, which is the
// baseline's size, not the change's).
function changeCountOf(alert, result) {
  if (result?.status === 'compromised') {
    return ['modified_files', 'new_files', 'deleted_files'].reduce((sum, k) => sum + (Number(result[k]) || 0), 0);
  }
  const total = alert?.data?.changed_files_total;
  return Number.isInteger(total) && total >= 0 ? total : null;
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

// The newest record the native side wrote into the chain about the chain
// itself (events cut or changed behind its back, the chain missing or empty at
// a start), or null. A later verification can pass again, since what is left
// is a sound chain: the record is what still tells that events were lost.
// `{ kind, at, eventId, missingEvents, lastKnownSequence }`; `kind` is one of
// CHAIN_RECORDS.
const recordCache = new WeakMap();

export function chainRecord(events) {
  if (!Array.isArray(events)) return null;
  if (recordCache.has(events)) return recordCache.get(events);
  const event = events.find((e) => isAlert(e) && CHAIN_RECORDS.includes(e.data.chain)) ?? null;
  const data = event?.data;
  const count = (value) => (Number.isInteger(value) && value >= 0 ? value : null);
  const record = event && {
    kind: data.chain,
    at: event.timestamp ?? null,
    eventId: event.id ?? null,
    missingEvents: count(data.missing_events),
    lastKnownSequence: count(data.last_known_sequence),
  };
  recordCache.set(events, record);
  return record;
}

// The event chain's state as every view shows it: the store's own
// `chainStatus` ("valid", "invalid", "verifying", "unverified"), or "recorded"
// when the loaded events hold a record of tampering and no failure or running
// check of this run says more. `verified` tells whether a check of this
// session has passed since (the chain is then intact since the record).
export function chainView(state) {
  const status = state?.chainStatus ?? 'unverified';
  const record = chainRecord(state?.events);
  if (!record || status === 'invalid' || status === 'verifying') return { status, record };
  return { status: 'recorded', record, verified: status === 'valid' };
}

// One folder's status, one of:
//   "scanning", "not-scanned", "baseline" (its first scan in this run),
//   "verified", "compromised", "vanished" (compromised: its root was not
//   found), "scan-failed" (this run's last scan of it got no outcome; the
//   record keeps the one before), "unknown" (a status the page does not know).
// `error` carries the scan's error text where there is one. A compromised or
// vanished folder also has `reason` (one of FOLDER_REASONS), `alert` (the
// event its last scan wrote, when loaded) and `changes` (how many files
// changed, or null when nothing loaded says).
export function folderStatus(record, state) {
  const scanning = fullScanRunning(state) || (state?.scanningPathIds ?? []).includes(record?.id);
  if (scanning) return { status: 'scanning' };
  const result = resultFor(state?.scanResults, record?.id);
  const errors = Array.isArray(result?.errors) ? result.errors.filter((e) => typeof e === 'string') : [];
  // A compromised record stands until a scan finds the folder sound again; a
  // later scan that failed does not take the alert back.
  if (record?.status === 'compromised' && !neverScanned(record)) {
    const own = result?.status === 'compromised' ? result : null;
    const alert = folderAlertOf(record, state?.events, own, state?.scanStarts?.[record.id]);
    const reason = reasonOf(record, alert, own);
    const found = { reason, alert, changes: changeCountOf(alert, own) };
    if (reason === 'not_found') return { status: 'vanished', ...found, error: errors.find((e) => e.startsWith(PATH_NOT_FOUND)) };
    return { status: 'compromised', ...found };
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
// compromised or not found, this run's last chain verification failed, or the
// loaded events hold a record of tampering with the chain; `alert` says which. `reason` tells the neutral cases apart so that they can
// say what they are instead of a bare "Unknown".
export function overallStatus(state) {
  const records = Array.isArray(state?.protectedPaths) ? state.protectedPaths : [];
  const lastScan = newestScanTime(state?.lastScanTime, records);
  const unscanned = records.filter(neverScanned).length;
  const folders = folderStatuses(state);
  const vanished = folders.filter((f) => f.status === 'vanished').map((f) => f.record?.path ?? '');
  const compromised = records.filter((r) => r?.status === 'compromised').length - vanished.length;
  const chain = chainFailed(state);
  // A failed check already says the chain was tampered with; a record says it
  // when the chain verifies again.
  const recorded = chain ? null : chainRecord(state?.events);
  const alert = compromised > 0 || vanished.length > 0 || chain || recorded ? { compromised, vanished, chain, chainRecord: recorded } : null;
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
