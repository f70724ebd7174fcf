// The facts the native side states in its `initialize` reply, derived from
// everything it stores (the folder records, their manifests as checked at
// load, the whole event chain and its kept view). The page reads them again
// after every command it sends, so they are never older than the last thing
// the user did. Before the native side answered, or from a program that
// states no facts, each folder's record is all there is: its status as
// recorded, nothing more.

// The facts member of an `initialize` reply, or null when it has none.
export function factsFrom(reply) {
  const facts = reply?.facts;
  return facts && typeof facts === 'object' ? facts : null;
}

// What a record alone says, in the form of a folder's facts.
function recordFacts(record) {
  const scanned = Boolean(record?.last_scan) && record?.status !== 'unknown';
  return {
    id: record?.id,
    path: record?.path,
    status: record?.status ?? 'unknown',
    status_at: record?.last_scan ?? null,
    file_count: Number(record?.file_count) || 0,
    first_scan_only: false,
    baseline: scanned ? 'intact' : 'none',
    failed_scan: null,
    compromise: null,
  };
}

// One folder's facts, by its record.
export function folderFacts(state, record) {
  const folders = Array.isArray(state?.facts?.folders) ? state.facts.folders : null;
  const found = folders?.find((f) => f?.id === record?.id);
  return found ? { ...recordFacts(record), ...found } : recordFacts(record);
}

// The newest scan_completed of the whole chain: { at, eventId, status }, or null.
export function lastFullScanFact(state) {
  const scan = state?.facts?.last_full_scan;
  return scan && typeof scan === 'object' && typeof scan.at === 'string' ? scan : null;
}

const NO_CHAIN_FACTS = { length: null, recorded_finding: null, start_finding: null, verification: 'not_run', intact: true };

// The chain's facts; without facts only this run's own failed check is known
// (the page keeps it in `chainStatus`).
export function chainFacts(state) {
  const chain = state?.facts?.chain;
  if (chain && typeof chain === 'object') return { ...NO_CHAIN_FACTS, ...chain };
  return { ...NO_CHAIN_FACTS, verification: state?.chainStatus === 'invalid' ? 'failed' : state?.chainStatus === 'valid' ? 'passed' : 'not_run' };
}
