// The overall status and last scan time the page shows. The native side keeps
// its own overall status in memory only, so a restart forgets it while every
// directory record still holds its last outcome and time; the page therefore
// reads the records first and lets this run's own scans add only what the
// records cannot say (a scan running now, a scan that did not finish).
//
// `status` is one of "verified", "compromised", "scanning", "unknown" (the keys
// of the views' look tables); `reason` tells the neutral cases apart so that
// they can say what they are instead of a bare "Unknown".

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

// `state` needs `protectedPaths`, `integrityStatus` (this run's own overall
// status: "scanning" while a full scan runs), `scanningPathIds` (folders being
// scanned one by one), `scanIncomplete` (this run's last full scan did not
// reach an outcome for every folder) and `lastScanTime`.
export function overallStatus(state) {
  const records = Array.isArray(state?.protectedPaths) ? state.protectedPaths : [];
  const lastScan = newestScanTime(state?.lastScanTime, records);
  const unscanned = records.filter(neverScanned).length;
  const result = (status, reason = null) => ({ status, reason, lastScan, folders: records.length, unscanned });

  if (state?.integrityStatus === 'scanning' || (state?.scanningPathIds ?? []).length > 0) return result('scanning');
  if (records.some((r) => r?.status === 'compromised')) return result('compromised');
  if (records.length === 0) return result('unknown', 'no-folders');
  if (unscanned > 0) return result('unknown', 'not-scanned');
  if (state?.scanIncomplete === true) return result('unknown', 'scan-incomplete');
  if (records.some((r) => r?.status !== 'verified')) return result('unknown', 'unknown');
  return result('verified');
}
