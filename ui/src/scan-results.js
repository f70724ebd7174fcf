// The results of the scans run in this page's life, kept as the native side
// answered them (one ScanResult per directory), and the figures and rows the
// Integrity Check view shows from them.
import { joinPath } from './format.js';

const COUNTS = ['total_files', 'verified_files', 'modified_files', 'new_files', 'deleted_files'];

// A single-directory scan replaces that directory's result and keeps the others.
export function mergeScanResult(results, result) {
  if (!result || typeof result !== 'object') return results ?? null;
  const list = Array.isArray(results) ? results : [];
  const at = list.findIndex((r) => r?.path_id === result.path_id);
  if (at < 0) return [...list, result];
  return list.map((r, i) => (i === at ? result : r));
}

export function scanOverview(results) {
  if (!Array.isArray(results)) return null;
  const sums = Object.fromEntries(COUNTS.map((k) => [k, 0]));
  let duration = 0;
  for (const result of results) {
    for (const k of COUNTS) sums[k] += Number(result?.[k]) || 0;
    duration += Number(result?.scan_duration_ms) || 0;
  }
  return {
    total: sums.total_files,
    verified: sums.verified_files,
    modified: sums.modified_files,
    added: sums.new_files,
    deleted: sums.deleted_files,
    durationMs: duration,
    errors: results.flatMap((r) => (Array.isArray(r?.errors) ? r.errors.map((text) => ({ path: r.path, text })) : [])),
  };
}

// One row per changed file over all directories, in the order of the results,
// each file named by its full path.
export function changedFileRows(results) {
  if (!Array.isArray(results)) return [];
  return results.flatMap((result) =>
    (Array.isArray(result?.changed_files) ? result.changed_files : []).map((change) => ({
      directory: result.path,
      relativePath: change.path,
      fullPath: joinPath(result.path, change.path),
      change: change.change,
      previousHash: change.previous_hash ?? null,
      currentHash: change.current_hash ?? null,
    })),
  );
}

export function truncatedDirectories(results) {
  return Array.isArray(results) ? results.filter((r) => r?.changed_files_truncated === true).map((r) => r.path) : [];
}

// What the last scan in this page's life says about one file of a directory:
// its change kind, "verified" when the scan saw it unchanged, or null when no
// complete result of that directory is known.
export function fileStatusFromScan(results, pathId, relativePath) {
  const result = Array.isArray(results) ? results.find((r) => r?.path_id === pathId) : undefined;
  if (!result || result.changed_files_truncated || !Array.isArray(result.changed_files)) return null;
  if (Array.isArray(result.errors) && result.errors.length > 0) return null;
  const change = result.changed_files.find((c) => c.path === relativePath);
  return change ? change.change : 'verified';
}
