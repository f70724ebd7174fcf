// The results of the scans run in this page's life, kept as the native side
// answered them (one ScanResult per directory), and the figures and rows the
// Integrity Check view shows from them.
import { joinPath } from './format.js';
import { firstScanOnly } from './status.js';

const COUNTS = ['total_files', 'verified_files', 'modified_files', 'new_files', 'deleted_files'];

// The results as answered, each scan that the folder's facts say recorded a
// baseline only marked `baseline` (a page-side member; the native ones are
// left as they came). Marked again whenever the facts are read again: a
// later scan of the folder compares, and its result is no baseline.
export function markBaselines(results, state) {
  if (!Array.isArray(results)) return results;
  return results.map((r) => {
    const baseline = r?.status === 'verified' && firstScanOnly(state, r.path_id);
    if (baseline === (r?.baseline === true)) return r;
    if (baseline) return { ...r, baseline: true };
    const { baseline: _, ...rest } = r;
    return rest;
  });
}

// A single-directory scan replaces that directory's result and keeps the others.
export function mergeScanResult(results, result) {
  if (!result || typeof result !== 'object') return results ?? null;
  const list = Array.isArray(results) ? results : [];
  const at = list.findIndex((r) => r?.path_id === result.path_id);
  if (at < 0) return [...list, result];
  return list.map((r, i) => (i === at ? result : r));
}

// The figures of the last scans. A baseline's files count in the total and as
// recorded, never as verified or new: nothing was compared.
export function scanOverview(results) {
  if (!Array.isArray(results)) return null;
  const sums = Object.fromEntries(COUNTS.map((k) => [k, 0]));
  let duration = 0;
  let baselineFiles = 0;
  let baselineFolders = 0;
  for (const result of results) {
    if (result?.baseline === true) {
      baselineFiles += Number(result.total_files) || 0;
      baselineFolders += 1;
      sums.total_files += Number(result.total_files) || 0;
    } else {
      for (const k of COUNTS) sums[k] += Number(result?.[k]) || 0;
    }
    duration += Number(result?.scan_duration_ms) || 0;
  }
  return {
    baselineFiles,
    baselineFolders,
    comparedFolders: results.length - baselineFolders,
    total: sums.total_files,
    verified: sums.verified_files,
    modified: sums.modified_files,
    added: sums.new_files,
    deleted: sums.deleted_files,
    durationMs: duration,
    errors: results.flatMap((r) => (Array.isArray(r?.errors) ? r.errors.map((text) => ({ path: r.path, text })) : [])),
  };
}

// One row per changed file over all directories, sorted by full path (in
// code-unit order, the same on every machine), each file named by its full
// path and carrying its place in that order. A baseline's files are not
// changes. Built once per list of results: every render of the view reads it.
const rowCache = new WeakMap();

const byPath = (a, b) => (a.fullPath < b.fullPath ? -1 : a.fullPath > b.fullPath ? 1 : 0);

export function changedFileRows(results) {
  if (!Array.isArray(results)) return [];
  if (rowCache.has(results)) return rowCache.get(results);
  const rows = results.filter((result) => result?.baseline !== true).flatMap((result) =>
    (Array.isArray(result?.changed_files) ? result.changed_files : []).map((change) => ({
      directory: result.path,
      relativePath: change.path,
      fullPath: joinPath(result.path, change.path),
      change: change.change,
      previousHash: change.previous_hash ?? null,
      currentHash: change.current_hash ?? null,
    })),
  );
  rows.sort(byPath);
  rows.forEach((row, index) => { row.index = index; });
  rowCache.set(results, rows);
  return rows;
}

export function truncatedDirectories(results) {
  return Array.isArray(results) ? results.filter((r) => r?.changed_files_truncated === true && r.baseline !== true).map((r) => r.path) : [];
}
