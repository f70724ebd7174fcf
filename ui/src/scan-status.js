// The one status the page shows after a full scan, derived from the list of
// per-directory results with the native side's own rule: compromised if any
// directory is, else unknown if any scan failed, else verified.
const KNOWN = new Set(['verified', 'compromised', 'scanning', 'unknown']);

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
