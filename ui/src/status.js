// Every status the page shows is decided here, one function per fact: the
// overall (headline) status, each folder's, the event chain's and whether a
// scan runs. The views only draw what these functions answer, so no two
// places can tell the user different things.
//
// What is true comes from the facts the native side states (facts.js): its
// records, its manifests as checked at load, the whole chain and its kept
// view. Nothing is inferred from the page of events that happens to be loaded,
// from error texts or from counts in a reply. This run's own doings add only
// what no fact covers: a scan or a verification running now, and the lists
// and figures of this session's scans.
import { chainFacts, folderFacts, lastFullScanFact } from './facts.js';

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

// The newest of the given times, as the text it came as; null when none is one.
export function newestScanTime(...lists) {
  let newest = null;
  let newestMs = -Infinity;
  for (const text of lists.flat()) {
    const ms = timeOf(text);
    if (ms !== null && ms > newestMs) {
      newest = text;
      newestMs = ms;
    }
  }
  return newest;
}

// When anything was last scanned: the newest full scan of the whole chain,
// every folder's last good scan and its failed one; null when nothing ever was.
export function lastScanOf(state) {
  const records = Array.isArray(state?.protectedPaths) ? state.protectedPaths : [];
  const facts = records.map((r) => folderFacts(state, r));
  return newestScanTime(
    state?.lastScanTime ?? null,
    lastFullScanFact(state)?.at ?? null,
    facts.map((f) => f.status_at),
    facts.map((f) => f.failed_scan?.at ?? null),
  );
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

// Whether one folder's last recorded scan only recorded its baseline.
export function firstScanOnly(state, pathId) {
  const record = (state?.protectedPaths ?? []).find((r) => r?.id === pathId);
  return folderFacts(state, record ?? { id: pathId }).first_scan_only === true;
}

// Why the native side found a folder compromised, as its alert names it.
export const FOLDER_REASONS = ['changed', 'not_found', 'baseline_missing', 'baseline_altered'];

// The kinds of finding the native side records into the chain about the
// chain itself (the `chain` member of such an alert).
export const CHAIN_RECORDS = ['cut', 'changed', 'missing', 'empty', 'view_missing', 'view_unreadable'];

// An alert from before alerts named their reason: a vanished folder kept its
// baseline's file count on its record, and its alert counted every one of
// those files deleted and nothing else; a folder that was merely emptied
// records a count of 0.
function vanishedByCounts(fileCount, compromise) {
  const count = Number(fileCount) || 0;
  const total = compromise.changed_files_total ?? null;
  return count > 0 && total !== null && Number(total) === count
    && Number(compromise.deleted_files) === count && Number(compromise.modified_files) === 0;
}

// Why a compromised folder is compromised.
function reasonOf(fact) {
  const compromise = fact.compromise;
  if (!compromise) return 'changed';
  if (FOLDER_REASONS.includes(compromise.reason)) return compromise.reason;
  return vanishedByCounts(fact.file_count, compromise) ? 'not_found' : 'changed';
}

// The alert that made a folder compromised: { eventId, sequence, at, changes },
// `changes` being how many files changed, or null when the alert did not count them.
function alertOf(fact) {
  const c = fact.compromise;
  if (!c) return null;
  const total = c.changed_files_total;
  return {
    eventId: c.event_id ?? null,
    sequence: c.sequence ?? null,
    at: c.timestamp ?? null,
    changes: Number.isInteger(total) && total >= 0 ? total : null,
  };
}

function fullScanRunning(state) {
  return state?.integrityStatus === 'scanning';
}

// A full scan or the scan of any one folder is running.
export function scanRunning(state) {
  return fullScanRunning(state) || (state?.scanningPathIds ?? []).length > 0;
}

// Whether this session's scans hold a result for the folder.
function scannedThisSession(state, pathId) {
  return Array.isArray(state?.scanResults) && state.scanResults.some((r) => r?.path_id === pathId);
}

// One folder's status, one of:
//   "scanning", "not-scanned", "baseline" (its last scan recorded a baseline
//   only), "verified", "compromised", "vanished" (compromised: its root was
//   not found), "baseline-lost" (its stored baseline was found missing or
//   altered at load, after a scan that verified it), "scan-failed" (its last
//   scan got no outcome; the record keeps the one before), "unknown".
// Each carries `at` (the recorded scan's time) and `thisSession` (whether a
// scan of this session gave it). "scan-failed" has `error` and `failedAt`; a
// compromised or vanished folder has `reason` (one of FOLDER_REASONS),
// `alert` (alertOf) and `changes`; every scanned one has `baseline` (the
// stored baseline's state as checked: "intact", "missing", "altered").
export function folderStatus(record, state) {
  const scanning = fullScanRunning(state) || (state?.scanningPathIds ?? []).includes(record?.id);
  if (scanning) return { status: 'scanning' };
  const fact = folderFacts(state, record);
  const common = { at: fact.status_at ?? null, thisSession: scannedThisSession(state, record?.id), baseline: fact.baseline };
  if (fact.status === 'compromised') {
    const reason = reasonOf(fact);
    const alert = alertOf(fact);
    const found = { ...common, reason, alert, changes: alert?.changes ?? null };
    return { status: reason === 'not_found' ? 'vanished' : 'compromised', ...found };
  }
  if (fact.failed_scan) {
    return { status: 'scan-failed', ...common, error: fact.failed_scan.error ?? null, failedAt: fact.failed_scan.at ?? null };
  }
  if (fact.status === 'scanning') return { status: 'unknown', ...common };
  if (!fact.status_at || fact.status === 'unknown' || fact.baseline === 'none') return { status: 'not-scanned', ...common };
  if (fact.baseline === 'missing' || fact.baseline === 'altered') return { status: 'baseline-lost', ...common };
  if (fact.status === 'verified') return { status: fact.first_scan_only === true ? 'baseline' : 'verified', ...common };
  return { status: 'unknown', ...common };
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

// The newest finding about the chain itself recorded anywhere in it (events
// cut or changed behind the program's back, the chain or its kept view
// missing or unreadable at a start), or null. A later verification can pass,
// since what is left is a sound chain: the finding is what still tells that
// events were lost. `{ kind, at, eventId, sequence, message, atStart }`;
// `kind` is one of CHAIN_RECORDS, `atStart` whether this start found it.
export function chainRecord(state) {
  const facts = chainFacts(state);
  const found = facts.recorded_finding;
  const start = CHAIN_RECORDS.includes(facts.start_finding) ? facts.start_finding : null;
  if (found && CHAIN_RECORDS.includes(found.kind)) {
    return {
      kind: found.kind,
      at: found.timestamp ?? null,
      eventId: found.event_id ?? null,
      sequence: Number.isInteger(found.sequence) ? found.sequence : null,
      message: typeof found.message === 'string' ? found.message : null,
      atStart: start === found.kind,
    };
  }
  // Found at this start, though its record could not be written.
  return start ? { kind: start, at: null, eventId: null, sequence: null, message: null, atStart: true } : null;
}

// The event chain's state as every view shows it:
//   "verifying" (a check of this session runs), "invalid" (the last check of
//   this run failed, or this run found the chain changed), "recorded" (a
//   finding is recorded; `verified` tells whether a check of this run passed
//   since, so the chain is intact since the finding), "valid" (a check of
//   this run passed), "unverified" (none ran).
// `waiting` says a check waits for the scan that runs; `length` is the
// number of events in the chain file now, or null when not known.
export function chainView(state) {
  const facts = chainFacts(state);
  const record = chainRecord(state);
  const length = Number.isInteger(facts.length) ? facts.length : null;
  if (state?.chainStatus === 'verifying') return { status: 'verifying', record, length, waiting: scanRunning(state) };
  if (facts.verification === 'failed' || (facts.intact === false && !record)) return { status: 'invalid', record, length };
  if (record) return { status: 'recorded', record, length, verified: facts.verification === 'passed' };
  return { status: facts.verification === 'passed' ? 'valid' : 'unverified', record: null, length };
}

function chainFailed(state) {
  return chainView(state).status === 'invalid';
}

// The overall status the headline shows (the sidebar, the Status tile, the
// Dashboard's card, the Integrity Check banner).
//
// `status` is one of "verified", "compromised", "scanning", "unknown" (the keys
// of the views' look tables). "compromised" is the alert state: a folder is
// compromised or not found, a stored baseline was found missing or altered,
// the chain failed a check of this run, or a finding about the chain is
// recorded; `alert` says which. `reason` tells the neutral cases apart so
// that they say what they are instead of a bare "Unknown". A verified state
// says whether this session's scans gave it (`thisSession`), or a scan of an
// earlier session, at `lastScan`.
export function overallStatus(state) {
  const records = Array.isArray(state?.protectedPaths) ? state.protectedPaths : [];
  const lastScan = lastScanOf(state);
  const folders = folderStatuses(state);
  const count = (status) => folders.filter((f) => f.status === status);
  const unscanned = count('not-scanned').length;
  const vanished = count('vanished').map((f) => f.record?.path ?? '');
  const compromisedFolders = count('compromised');
  const compromised = compromisedFolders.length;
  const reasons = Object.fromEntries(FOLDER_REASONS.map((r) => [r, compromisedFolders.filter((f) => f.reason === r).length]));
  const baselineLost = count('baseline-lost').map((f) => ({ path: f.record?.path ?? '', baseline: f.baseline }));
  const failed = count('scan-failed');
  const chain = chainFailed(state);
  // A recorded finding says what was found (events cut, one changed, ...)
  // beside a failed check, and alone once the chain verifies again.
  const recorded = chainRecord(state);
  const alert = compromised > 0 || vanished.length > 0 || baselineLost.length > 0 || chain || recorded
    ? { compromised, reasons, vanished, baselineLost, chain, chainRecord: recorded } : null;
  const baselineOnly = count('baseline').length;
  // This session's: a scan answered on this page, or a full scan of this
  // native run (its in-memory time) no older than the folder's recorded one.
  const runScan = timeOf(state?.lastScanTime);
  const thisSession = folders.length > 0 && folders.every((f) => f.thisSession
    || (runScan !== null && timeOf(f.at) !== null && timeOf(f.at) <= runScan));
  const result = (status, reason = null) => ({
    status, reason, alert: status === 'compromised' ? alert : null, lastScan, folders: records.length, unscanned,
    failed: failed.map((f) => ({ path: f.record?.path ?? '', error: f.error, at: f.failedAt })),
    baselineOnly, baselineFiles: count('baseline').reduce((sum, f) => sum + (Number(f.record?.file_count) || 0), 0), thisSession,
  });

  if (scanRunning(state)) return result('scanning');
  if (alert) return result('compromised');
  if (records.length === 0) return result('unknown', 'no-folders');
  if (unscanned > 0) return result('unknown', 'not-scanned');
  if (failed.length > 0) return result('unknown', 'scan-failed');
  if (state?.scanIncomplete === true) return result('unknown', 'scan-incomplete');
  if (folders.some((f) => f.status !== 'verified' && f.status !== 'baseline')) return result('unknown', 'unknown');
  if (baselineOnly === folders.length) return result('unknown', 'baseline');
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
  const result = Array.isArray(results) ? results.find((r) => r?.path_id === pathId) : undefined;
  if (!result || result.baseline === true || result.changed_files_truncated || !Array.isArray(result.changed_files)) return null;
  if (Array.isArray(result.errors) && result.errors.length > 0) return null;
  return changesOf(result).get(relativePath) ?? 'verified';
}
