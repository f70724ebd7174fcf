// How a folder's status (status.js, folderStatus) looks on the Dashboard's row
// and on its Protected Files card: the badge, its icon, and the short line that
// says what the last scan did.
import { countOf, pick } from '../format.js';

export const FOLDER_LOOKS = {
  scanning: { label: 'Scanning', word: 'scanning', badgeClass: 'badge-info', icon: 'loader' },
  'not-scanned': { label: 'Not scanned', word: 'not scanned', badgeClass: 'badge-info', icon: 'shield' },
  // A first scan compared nothing: a recorded baseline, not a verification.
  baseline: { label: 'Baseline', word: 'baseline', badgeClass: 'badge-info', icon: 'shield' },
  verified: { label: 'Verified', word: 'verified', badgeClass: 'badge-success', icon: 'shieldCheck' },
  compromised: { label: 'Compromised', word: 'compromised', badgeClass: 'badge-error', icon: 'shieldAlert' },
  vanished: { label: 'Compromised', word: 'compromised', badgeClass: 'badge-error', icon: 'shieldAlert' },
  'scan-failed': { label: 'Scan failed', word: 'scan failed', badgeClass: 'badge-warning', icon: 'alertTriangle' },
  unknown: { label: 'Unknown', word: 'unknown', badgeClass: 'badge-info', icon: 'shield' },
};

export function folderLook(status) {
  return pick(FOLDER_LOOKS, status, 'unknown');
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
      return 'Folder not found';
    case 'scan-failed':
      return 'Last scan failed';
    default:
      return files;
  }
}
