// The words of the neutral overall states, per place they are shown. Each
// neutral state keeps the muted look of "unknown" and says what it is: a
// folder never scanned or a set with no folder is never called secure.
import { countOf, formatDate, pick } from '../format.js';
import { chainRecordLine } from './chain-states.js';

export const SIDEBAR_NEUTRAL = {
  'no-folders': 'No protected folders',
  'not-scanned': 'Not scanned yet',
  'scan-incomplete': 'Last scan incomplete',
  'scan-failed': 'Last scan failed',
  baseline: 'Baseline recorded',
  unknown: 'Status Unknown',
};

// The sidebar's words for a verified state that no scan of this session gave.
export const SIDEBAR_EARLIER = 'Verified at last scan';

// The Status tile's word for it.
export const STAT_EARLIER = 'Verified earlier';

export const STAT_NEUTRAL = {
  'no-folders': 'No folders',
  'not-scanned': 'Not scanned',
  'scan-incomplete': 'Incomplete',
  'scan-failed': 'Scan failed',
  baseline: 'Baseline',
  unknown: 'Unknown',
};

// Title and description of the Dashboard's status card and the Integrity
// Check's banner.
export function neutralTexts(overall) {
  switch (overall.reason) {
    case 'no-folders':
      return { title: 'No Protected Folders', description: 'Add a folder to monitor its files' };
    case 'not-scanned':
      return {
        title: 'Not Scanned Yet',
        description: overall.unscanned === overall.folders
          ? 'Run a scan to record the baseline of your files'
          : `${countOf(overall.unscanned, 'folder')} not scanned yet: run a scan to record their baseline`,
      };
    case 'scan-incomplete':
      return { title: 'Scan Incomplete', description: 'The last scan could not check every folder; run it again' };
    case 'scan-failed':
      return { title: 'Last Scan Failed', description: failedText(overall.failed) };
    case 'baseline':
      return {
        title: 'Baseline Recorded',
        description: `Baseline recorded: ${countOf(overall.baselineFiles ?? 0, 'file')}${!overall.thisSession && overall.lastScan ? `, ${formatDate(overall.lastScan)}` : ''}. Later scans compare every file against it.`,
      };
    default:
      return null;
  }
}

// What failed in the last scans: "Scan of /d/a failed Mar 3, 2026, 14:02:
// Permission denied", or how many folders' scans failed.
export function failedText(failed) {
  const list = Array.isArray(failed) ? failed : [];
  if (list.length === 1) {
    const [f] = list;
    return `Scan of ${f.path} failed${f.at ? ` ${formatDate(f.at)}` : ''}: ${f.error ?? 'no reason given'}. Its earlier result no longer vouches for it.`;
  }
  return `The last scans of ${countOf(list.length, 'folder')} failed; their earlier results no longer vouch for them.`;
}

// What a verified state claims when no scan of this session gave it: what
// the last scan found, when.
export function earlierTexts(overall) {
  if (overall.status !== 'verified' || overall.thisSession) return null;
  const when = overall.lastScan ? ` (${formatDate(overall.lastScan)})` : '';
  return {
    title: 'Verified at Last Scan',
    description: `The last scan${when} found no changes. Run a scan to check the files as they are now.`,
  };
}

// A look table's row for the overall status, with the neutral words laid over
// the "unknown" row where the state has them.
export function overallEntry(table, overall) {
  const entry = pick(table, overall.status, 'unknown');
  if (overall.status !== 'unknown') return entry;
  const texts = neutralTexts(overall);
  return texts ? { ...entry, ...texts } : entry;
}

// Which icon tells the overall status at a glance.
const STATUS_ICONS = { verified: 'shieldCheck', compromised: 'shieldAlert', scanning: 'loader', unknown: 'shield' };

export function statusIcon(status) {
  return pick(STATUS_ICONS, status, 'unknown');
}

// After a scan that was the first of some folder: nothing was compared there,
// so the outcome is a recorded baseline, not a verification.
export function baselineTexts(overview) {
  if (!overview || overview.baselineFolders === 0) return null;
  const files = countOf(overview.baselineFiles, 'file');
  return {
    title: 'Baseline Recorded',
    description: overview.comparedFolders === 0
      ? `Baseline recorded: ${files}. Later scans compare every file against it.`
      : `Baseline recorded: ${files} in ${countOf(overview.baselineFolders, 'new folder')}; the other folders were verified unchanged.`,
  };
}

// What the alert state is about, one short line each: the folders not found,
// the other compromised folders, a failed chain verification, and a record of
// tampering with the chain.
export function alertReasons(alert) {
  if (!alert) return [];
  const reasons = [];
  if (alert.vanished.length > 0) reasons.push(`${countOf(alert.vanished.length, 'folder')} not found`);
  if (alert.compromised > 0) reasons.push(`${countOf(alert.compromised, 'folder')} compromised`);
  if (alert.baselineLost?.length > 0) reasons.push(baselineLostLine(alert.baselineLost));
  if (alert.chain) reasons.push('Event chain failed verification');
  if (alert.chainRecord) reasons.push(chainRecordLine(alert.chainRecord));
  return reasons;
}

// Stored baselines found missing or altered since their scan: "Baseline of
// 1 folder missing", "Baselines of 2 folders missing or altered".
export function baselineLostLine(lost) {
  const kinds = new Set(lost.map((l) => l.baseline));
  const what = kinds.size > 1 ? 'missing or altered' : kinds.has('altered') ? 'altered' : 'missing';
  return `${lost.length === 1 ? 'Baseline' : 'Baselines'} of ${countOf(lost.length, 'folder')} ${what}`;
}
