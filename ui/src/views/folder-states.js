// How a folder's status (status.js, folderStatus) looks on the Dashboard's row
// and on its Protected Files card: the badge, its icon, and the short line that
// says what the last scan did.
import { countOf, formatRelativeTime, groupDigits, pick } from '../format.js';

export const FOLDER_LOOKS = {
  scanning: { label: 'Scanning', word: 'scanning', badgeClass: 'badge-info', icon: 'loader' },
  'not-scanned': { label: 'Not scanned', word: 'not scanned', badgeClass: 'badge-info', icon: 'shield' },
  // A first scan compared nothing: a recorded baseline, not a verification.
  baseline: { label: 'Baseline', word: 'baseline', badgeClass: 'badge-info', icon: 'shield' },
  verified: { label: 'Verified', word: 'verified', badgeClass: 'badge-success', icon: 'shieldCheck' },
  compromised: { label: 'Compromised', word: 'compromised', badgeClass: 'badge-error', icon: 'shieldAlert' },
  vanished: { label: 'Compromised', word: 'compromised', badgeClass: 'badge-error', icon: 'shieldAlert' },
  'scan-failed': { label: 'Scan failed', word: 'scan failed', badgeClass: 'badge-warning', icon: 'alertTriangle' },
  // Its stored baseline was found missing or altered since the scan that verified it.
  'baseline-lost': { label: 'Baseline lost', word: 'baseline lost', badgeClass: 'badge-error', icon: 'shieldAlert' },
  unknown: { label: 'Unknown', word: 'unknown', badgeClass: 'badge-info', icon: 'shield' },
};

export function folderLook(status) {
  return pick(FOLDER_LOOKS, status, 'unknown');
}

// What a compromised folder's last scan found: how many files changed when
// the scan or its alert counts them, never the baseline's file count (a mass
// change is not the whole folder), and a lost or altered baseline by name.
export function compromisedLine(folder) {
  const changes = folder.changes === null || folder.changes === undefined ? null
    : `${groupDigits(folder.changes)} ${Number(folder.changes) === 1 ? 'file' : 'files'} changed`;
  if (folder.reason === 'baseline_missing') return 'Baseline missing';
  if (folder.reason === 'baseline_altered') return changes ? `Baseline altered, ${changes}` : 'Baseline altered';
  return changes ?? 'Files changed';
}

// The Dashboard row's line under the folder's name.
export function folderLine(folder) {
  const files = countOf(folder.record?.file_count ?? 0, 'file');
  switch (folder.status) {
    case 'not-scanned':
      return 'Not scanned yet';
    case 'scanning':
      return 'Scanning...';
    case 'baseline':
      return `Baseline recorded, ${files}`;
    case 'vanished':
      return folder.baseline === 'missing' ? 'Folder not found, baseline missing too' : 'Folder not found';
    case 'scan-failed':
      return folder.failedAt ? `Last scan failed ${formatRelativeTime(folder.failedAt)}` : 'Last scan failed';
    case 'baseline-lost':
      return folder.baseline === 'altered' ? 'Baseline altered since its last scan' : 'Baseline missing since its last scan';
    case 'compromised':
      return compromisedLine(folder);
    default:
      return files;
  }
}
