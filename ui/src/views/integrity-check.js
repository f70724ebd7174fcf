// The scan button, the banner of the overall status, and the cards about the
// last scan of this session: its figures, each directory's merkle root, the
// chain's state and the files the scan found changed.
import { icon } from '../icons.js';
import { TAB_OTHER, TAB_SELECTED } from './tabs.js';
import { countOf, escapeHtml, formatDate, formatDuration, groupDigits, pick, shortHash, shortenPath, splitFileName } from '../format.js';
import { PROBE_TEXT, folderLine } from './fit-paths.js';
import { CHANGE_KINDS, changesViewOf, filterChangedRows, kindCounts, pageOfRows } from '../changes-list.js';
import { changedFileRows, scanOverview, truncatedDirectories } from '../scan-results.js';
import { chainLook, chainRecordSentence, recordedWhen, renderChainErrors, renderChainRecordLink, renderChainTimeLine } from './chain-states.js';
import { renderFeedback } from './action-feedback.js';
import { chainView, folderStatuses, overallStatus, scanRunning } from '../status.js';
import { baselineTexts, earlierTexts, overallEntry } from './overall-states.js';

export const BANNERS = {
  verified: {
    title: 'All Files Verified',
    description: 'No unauthorized modifications detected. Your files are secure.',
    icon: 'shieldCheck',
    bgClass: 'bg-gradient-to-r from-ostrivan-success/20 to-ostrivan-success/5 border-ostrivan-success/30',
    iconClass: 'text-ostrivan-success',
  },
  compromised: {
    title: 'Integrity Violations Detected',
    description: 'Some files have been modified since the last baseline. Review the changes below.',
    icon: 'shieldAlert',
    bgClass: 'bg-gradient-to-r from-ostrivan-error/20 to-ostrivan-error/5 border-ostrivan-error/30',
    iconClass: 'text-ostrivan-error',
  },
  scanning: {
    title: 'Scan in Progress',
    description: 'Analyzing file hashes and comparing against baseline...',
    icon: 'loader',
    bgClass: 'bg-gradient-to-r from-ostrivan-info/20 to-ostrivan-info/5 border-ostrivan-info/30',
    iconClass: 'text-ostrivan-info animate-spin',
  },
  unknown: {
    title: 'Run a Scan',
    description: 'Start an integrity scan to verify your protected files.',
    icon: 'shield',
    bgClass: 'bg-ostrivan-bg-secondary border-ostrivan-border',
    iconClass: 'text-ostrivan-text-muted',
  },
};

const OVERVIEW_ROWS = [
  { caption: 'Total Files', key: 'total', icon: 'file', iconColor: 'text-ostrivan-text-muted', rowClass: 'bg-ostrivan-bg-tertiary', valueClass: 'font-bold text-ostrivan-text-primary' },
  { caption: 'Verified', key: 'verified', icon: 'fileCheck', iconColor: 'text-ostrivan-success', rowClass: 'bg-ostrivan-success-bg', valueClass: 'font-bold text-ostrivan-success' },
  { caption: 'Modified', key: 'modified', icon: 'alertTriangle', iconColor: 'text-ostrivan-warning', rowClass: 'bg-ostrivan-warning-bg', valueClass: 'font-bold text-ostrivan-warning' },
  { caption: 'New', key: 'added', icon: 'plus', iconColor: 'text-ostrivan-info', rowClass: 'bg-ostrivan-info-bg', valueClass: 'font-bold text-ostrivan-info' },
  { caption: 'Deleted', key: 'deleted', icon: 'fileX', iconColor: 'text-ostrivan-error', rowClass: 'bg-ostrivan-error-bg', valueClass: 'font-bold text-ostrivan-error' },
];

// How many files the alerts of the compromised folders count changed, as the
// folders' facts state them: "7,000 changed files", null when no alert counts.
function changesByAlerts(folders) {
  const counts = folders.map((f) => f.changes).filter((c) => c !== null && c !== undefined);
  if (counts.length === 0) return null;
  return countOf(groupDigits(counts.reduce((a, b) => a + Number(b), 0)), 'changed file');
}

// What the compromised folders' alerts are about, by the reason each names.
function compromisedSentence(folders, changesListed) {
  const changed = folders.filter((f) => f.reason === 'changed');
  const missing = folders.filter((f) => f.reason === 'baseline_missing').length;
  const altered = folders.filter((f) => f.reason === 'baseline_altered').length;
  const parts = [];
  if (changed.length > 0) {
    if (changesListed) parts.push(BANNERS.compromised.description);
    else {
      const counted = changesByAlerts(changed);
      const at = changed.length === 1 && changed[0].at ? ` of ${formatDate(changed[0].at)}` : '';
      // An alert lists a capped number of its files: say where they are, not that all are there.
      const where = changed.length === 1 ? 'its alert is in the Event Log' : 'their alerts are in the Event Log';
      parts.push(`The last scan${at} found ${counted ?? 'changed files'} in ${countOf(changed.length, 'folder')}; ${where}.`);
    }
  }
  if (missing > 0) parts.push(`The stored baseline of ${countOf(missing, 'folder')} was missing at its last scan: its files could not be compared.`);
  if (altered > 0) parts.push(`The stored baseline of ${countOf(altered, 'folder')} was altered since it was stored.`);
  return parts;
}

// The alert banner says what the alert is about: folders not found, changed
// files (listed below when this session's scan found them, else how many
// their alerts count), a lost or altered baseline, a failed chain
// verification, a recorded finding about the chain, or several of these.
export function alertBannerTexts(alert, changesListed, state = {}) {
  const folders = [];
  const all = folderStatuses(state);
  const vanished = all.filter((f) => f.status === 'vanished');
  const withoutBaseline = vanished.filter((f) => f.baseline === 'missing').length;
  if (alert.vanished.length === 1) {
    folders.push(withoutBaseline === 1
      ? `The folder ${shortenPath(alert.vanished[0], 60)} was not found, and its stored baseline is missing too.`
      : `The folder ${shortenPath(alert.vanished[0], 60)} was not found: every file of its baseline is missing.`);
  } else if (alert.vanished.length > 1) folders.push(`${alert.vanished.length} folders were not found: every file of their baselines is missing.`);
  if (alert.compromised > 0) folders.push(...compromisedSentence(all.filter((f) => f.status === 'compromised'), changesListed));
  const lostList = alert.baselineLost ?? [];
  if (lostList.length === 1) {
    const [lost] = lostList;
    folders.push(`The stored baseline of ${shortenPath(lost.path, 60)} was found ${lost.baseline === 'altered' ? 'altered' : 'missing'} at start: the next scan cannot compare its files.`);
  } else if (lostList.length > 1) {
    const kinds = new Set(lostList.map((l) => (l.baseline === 'altered' ? 'altered' : 'missing')));
    const what = kinds.size > 1 ? 'missing or altered' : [...kinds][0];
    folders.push(`The stored baselines of ${countOf(lostList.length, 'folder')} were found ${what} at start: the next scan cannot compare their files.`);
  }
  const chainTexts = [];
  if (alert.chain) {
    const first = state.chainCheck?.errors?.[0];
    chainTexts.push(`The event chain failed verification${first ? `: ${first}` : ''}. The audit log was changed after it was written.`);
  }
  // The failed check of this start already gives what the start found.
  if (alert.chainRecord && !(alert.chain && alert.chainRecord.atStart)) {
    chainTexts.push(`${chainRecordSentence(alert.chainRecord)} (${recordedWhen(alert.chainRecord)}).`);
  }
  const chain = chainTexts.join(' ');
  if (folders.length === 0) {
    const title = alert.chain ? 'Event Chain Verification Failed' : chainLook(chainView(state)).title;
    return { title, description: chain };
  }
  return {
    title: BANNERS.compromised.title,
    description: chain ? `${folders.join(' ')} ${chain}` : folders.join(' '),
  };
}


// A first scan compared nothing, so its empty list is no finding: with no
// changed file listed, the list says what the first scans recorded
// ("Baseline recorded: 3 files") and that the other folders had none.
export function baselineListText(results) {
  const overview = scanOverview(results);
  if (!overview || overview.baselineFolders === 0) return null;
  const recorded = `Baseline recorded: ${countOf(overview.baselineFiles, 'file')}`;
  return overview.comparedFolders === 0 ? recorded : `${recorded}; no changed file in the other folders`;
}

// The list with no scan of this session: what the records say instead.
export function noSessionListText(state) {
  const folders = folderStatuses(state);
  if (folders.some((f) => f.status === 'compromised' || f.status === 'vanished')) {
    return 'No scan in this session: the alerts in the Event Log list what the last scan found';
  }
  return folders.some((f) => f.at) ? 'No scan in this session' : 'No scan yet';
}

// An empty list of this session's scans says why it is empty: no file was
// checked, or changes were counted that the reply could not list.
export function emptyListText(results) {
  const list = Array.isArray(results) ? results : [];
  const overview = scanOverview(list);
  const counted = overview ? overview.modified + overview.added + overview.deleted : 0;
  if (counted > 0) return `The last scan found ${countOf(groupDigits(counted), 'changed file')} but could list none`;
  if (list.length > 0 && list.every((r) => r?.status !== 'verified' && r?.status !== 'compromised')) {
    return 'The last scan checked no file: every folder\'s scan failed';
  }
  return 'The last scan found no changed files';
}

export const CHANGE_BADGES = {
  modified: 'badge-warning',
  new: 'badge-info',
  deleted: 'badge-error',
};

// The row whose View Details was clicked: the one at the clicked position when
// it still names the same file, else the first row of that file.
export function detailsRowIndex(rows, details) {
  if (!details || !Array.isArray(rows)) return -1;
  if (Number.isInteger(details.index) && rows[details.index]?.fullPath === details.path) return details.index;
  return rows.findIndex((r) => r.fullPath === details.path);
}

export class IntegrityCheckView {
  constructor(store, api) {
    this.store = store;
    this.api = api;
  }

  render() {
    const state = this.store.getState();
    // Disabled whenever a scan runs, also that of one folder: the banner then
    // says "Scan in Progress", and the button must not say otherwise.
    const button = scanRunning(state)
      ? `<button class="btn btn-primary flex items-center gap-2" data-action="scan" disabled>
            ${icon('loader', 'animate-spin')}
            <span>Scanning...</span>
          </button>`
      : `<button class="btn btn-primary flex items-center gap-2" data-action="scan">
            ${icon('refresh', 'w-4 h-4')}
            <span>Start Full Scan</span>
          </button>`;
    return `
      <div class="space-y-6">
        <div class="flex items-center justify-between">
          <div>
            <h1 class="text-2xl font-bold text-ostrivan-text-primary">Integrity Check</h1>
            <p class="text-ostrivan-text-secondary mt-1">Verify file integrity and detect modifications</p>
          </div>
          ${button}
        </div>
        ${renderFeedback(state, 'scan', undefined, 'justify-end')}
        ${this.renderStatusBanner(state)}
        <div class="grid grid-cols-1 lg:grid-cols-2 gap-6">
          ${this.renderScanOverview(state)}
          ${this.renderIntegrityDetails(state)}
        </div>
        ${this.renderScanResultsTable(state)}
      </div>
    `;
  }

  // The overall status of the folder records and the chain; what this
  // session's scans add: a first scan's baseline, or that the changes found
  // earlier are listed in the Event Log's alerts.
  renderStatusBanner(state) {
    const overall = overallStatus(state);
    const overview = scanOverview(state.scanResults);
    let entry = overallEntry(BANNERS, overall);
    if (overall.status === 'verified') entry = { ...entry, ...(earlierTexts(overall) ?? baselineTexts(overview)) };
    if (overall.alert) entry = { ...entry, ...alertBannerTexts(overall.alert, changedFileRows(state.scanResults).length > 0, state) };
    // Where the user reads more: the alerts name the files a scan of an
    // earlier session found, the Event Log holds the chain's state.
    const listed = changedFileRows(state.scanResults).length > 0;
    // A failed verification leads to the event it refused, shown in the
    // whole list; one compromised folder to its own alert, several to the
    // Alerts tab; a recorded finding about the chain to its alert. Each
    // reason the banner gives keeps its way there.
    const links = [];
    const folderAlert = overall.alert && (overall.alert.compromised > 0 || overall.alert.vanished.length > 0);
    const alerted = folderStatuses(state).filter((f) => f.status === 'compromised' || f.status === 'vanished');
    if (overall.alert?.chain) {
      links.push('<button class="btn btn-secondary text-sm" data-action="show-chain-failure">Open the Event Log</button>');
    }
    if (folderAlert && !listed) {
      const one = alerted.length === 1 ? alerted[0].alert?.eventId : null;
      links.push(one
        ? `<button class="btn btn-secondary text-sm" data-action="show-event" data-event="${escapeHtml(one)}">Open the alert in the Event Log</button>`
        : '<button class="btn btn-secondary text-sm" data-action="show-alerts">Open the alerts in the Event Log</button>');
    }
    if (overall.alert?.chainRecord) {
      // Beside a folder's alert, the chain's says whose it is.
      const record = renderChainRecordLink(state, 'btn btn-secondary text-sm', links.length > 0 ? 'Open the chain alert' : 'Open the alert');
      if (record) links.push(record);
    }
    const link = links.length > 0 ? `<div class="flex flex-wrap gap-2 mt-3">${links.join('')}</div>` : '';
    return `
      <div class="card p-6 border ${entry.bgClass}" data-banner="${escapeHtml(overall.status)}">
        <div class="flex items-center gap-4">
          <div class="w-16 h-16 rounded-xl bg-ostrivan-bg-primary/50 flex items-center justify-center flex-shrink-0">
            ${icon(entry.icon, `w-8 h-8 ${entry.iconClass}`)}
          </div>
          <div class="min-w-0">
            <h2 class="text-xl font-bold text-ostrivan-text-primary">${escapeHtml(entry.title)}</h2>
            <p class="text-ostrivan-text-secondary break-words">${escapeHtml(entry.description)}</p>
            ${link}
          </div>
        </div>
      </div>
    `;
  }

  renderScanOverview(state) {
    const overview = scanOverview(state.scanResults);
    if (!overview) {
      // The figures are those of a scan answered on this page; folders scanned
      // before it keep only their record's outcome.
      const scannedBefore = (state.protectedPaths ?? []).some((p) => p?.last_scan);
      return `
        <div class="card p-6">
          <h2 class="text-lg font-semibold mb-4">Scan Overview</h2>
          <div class="p-6 rounded-lg bg-ostrivan-bg-tertiary text-center">
            <p class="font-medium text-ostrivan-text-primary">${scannedBefore ? 'No scan in this session' : 'No scan yet'}</p>
            <p class="text-sm text-ostrivan-text-secondary mt-1">Run a scan to see how many files were verified, modified, added and deleted.</p>
          </div>
        </div>
      `;
    }
    const baseline = overview.baselineFolders === 0 ? '' : `
          <div class="flex items-center justify-between p-3 rounded-lg bg-ostrivan-accent-subtle">
            <div class="flex items-center gap-3">
              <span class="text-ostrivan-accent">${icon('shield', 'w-5 h-5')}</span>
              <span class="text-ostrivan-text-secondary">Baseline recorded</span>
            </div>
            <span class="font-bold text-ostrivan-accent" data-figure="baseline">${groupDigits(overview.baselineFiles)}</span>
          </div>`;
    const rows = OVERVIEW_ROWS.map(
      (row) => `
        <div class="flex items-center justify-between p-3 rounded-lg ${row.rowClass}">
          <div class="flex items-center gap-3">
            <span class="${row.iconColor}">${icon(row.icon, 'w-5 h-5')}</span>
            <span class="text-ostrivan-text-secondary">${row.caption}</span>
          </div>
          <span class="${row.valueClass}" data-figure="${row.key}">${groupDigits(overview[row.key])}</span>
        </div>
      `,
    ).join('');
    const errors = overview.errors.map(
      (e) => `<p class="text-sm text-ostrivan-error break-words">${escapeHtml(shortenPath(e.path, 40))}: ${escapeHtml(e.text)}</p>`,
    ).join('');
    return `
      <div class="card p-6">
        <h2 class="text-lg font-semibold mb-4">Scan Overview</h2>
        <div class="space-y-3">
          ${rows}
          ${baseline}
          <div class="flex items-center justify-between p-3 rounded-lg bg-ostrivan-bg-tertiary border-t border-ostrivan-border">
            <div class="flex items-center gap-3">
              <span class="text-ostrivan-text-muted">${icon('clock', 'w-5 h-5')}</span>
              <span class="text-ostrivan-text-secondary">Scan Duration</span>
            </div>
            <span class="font-mono text-ostrivan-text-primary" data-figure="duration">${escapeHtml(formatDuration(overview.durationMs))}</span>
          </div>
          ${errors}
        </div>
      </div>
    `;
  }

  renderMerkleRoots(paths) {
    if (paths.length === 0) return '<p class="text-sm text-ostrivan-text-secondary ml-8">No protected paths</p>';
    return paths.map((p) => `
      <div class="ml-8 mt-2 min-w-0">
        <p class="text-xs text-ostrivan-text-secondary truncate" title="${escapeHtml(p?.path)}">${escapeHtml(shortenPath(p?.path, 40))}</p>
        <p class="text-xs font-mono text-ostrivan-text-muted break-all">${p?.merkle_root ? escapeHtml(p.merkle_root) : 'Not scanned yet'}</p>
      </div>
    `).join('');
  }

  renderIntegrityDetails(state) {
    const chain = chainLook(chainView(state));
    return `
      <div class="card p-6">
        <h2 class="text-lg font-semibold mb-4">Integrity Verification</h2>
        <div class="space-y-4">
          <div class="p-4 rounded-lg bg-ostrivan-bg-tertiary">
            <div class="flex items-center gap-3 mb-2">
              ${icon('hash', 'w-5 h-5 text-ostrivan-accent')}
              <span class="font-medium">Hash Algorithm</span>
            </div>
            <p class="text-sm text-ostrivan-text-secondary ml-8">SHA-256 (FIPS 180-4 compliant)</p>
          </div>
          <div class="p-4 rounded-lg bg-ostrivan-bg-tertiary">
            <div class="flex items-center gap-3 mb-2">
              ${icon('activity', 'w-5 h-5 text-ostrivan-accent')}
              <span class="font-medium">Merkle Tree Root</span>
            </div>
            ${this.renderMerkleRoots(state.protectedPaths ?? [])}
          </div>
          <div class="p-4 rounded-lg bg-ostrivan-bg-tertiary">
            <div class="flex items-center gap-3 mb-2">
              ${icon('lock', 'w-5 h-5 text-ostrivan-accent')}
              <span class="font-medium">Event Chain</span>
            </div>
            <div class="flex items-center gap-2 ml-8">
              <span class="status-dot ${chain.dotClass}"></span>
              <span class="text-sm text-ostrivan-text-secondary break-words min-w-0" data-chain-line>${escapeHtml(chain.line)}</span>
            </div>
            ${renderChainTimeLine(state, 'text-xs text-ostrivan-text-muted ml-8 mt-1')}
            ${renderChainErrors(state, 'text-xs text-ostrivan-error break-words ml-8 mt-1')}
            ${renderChainRecordLink(state, 'text-xs text-ostrivan-accent hover:underline ml-8 mt-1')}
          </div>
          <button class="btn btn-secondary w-full flex items-center justify-center gap-2" data-action="verify-chain"${state.chainStatus === 'verifying' ? ' disabled' : ''}>
            ${icon('shieldCheck', 'w-4 h-4 flex-shrink-0')}
            <span>Verify Event Chain</span>
          </button>
          ${renderFeedback(state, 'verify-chain')}
        </div>
      </div>
    `;
  }

  // The change the scan found for the row, beside what verify_file says about
  // the file now. After a rescan the manifest holds the new content, so a
  // modified file "matches" again: the two columns say which answer is which.
  renderFileDetails(details) {
    if (!details) return '';
    const row = details.row ?? {};
    const hashLine = (label, value, what, missing) => `
      <p class="text-ostrivan-text-muted">${label}</p>
      ${value
        ? `<p class="font-mono text-xs text-ostrivan-text-primary break-all" data-detail="${what}">${escapeHtml(value)}</p>`
        : `<p class="text-xs text-ostrivan-text-secondary" data-detail="${what}">${missing}</p>`}
    `;
    const found = `
      <div class="space-y-2 text-sm min-w-0" data-detail-scan>
        <p class="font-semibold text-ostrivan-text-primary">Found by the scan</p>
        <div><span class="badge ${pick(CHANGE_BADGES, row.change, 'modified')}" data-detail="change">${escapeHtml(row.change ?? 'modified')}</span></div>
        ${hashLine('Previous hash', row.previousHash, 'previous', 'None: the file was new')}
        ${hashLine('Current hash', row.currentHash, 'current', 'None: the file was deleted')}
      </div>
    `;
    let now;
    if (details.loading) {
      now = `<p class="text-sm text-ostrivan-text-secondary flex items-center gap-2">${icon('loader', 'w-4 h-4 animate-spin')} Verifying...</p>`;
    } else if (details.error) {
      now = `<p class="text-sm text-ostrivan-error break-words" data-detail="error">${escapeHtml(details.error)}</p>`;
    } else if (row.change === 'deleted') {
      now = '<p class="text-sm text-ostrivan-text-secondary break-words" data-detail="gone">The file is gone; the scan took it out of the baseline.</p>';
    } else {
      const reply = details.reply ?? {};
      // A modified file that matches again matches the changed content the
      // scan recorded, not the content before the change: no green tick.
      const recordedChange = reply.verified === true && row.change === 'modified';
      const verdict = recordedChange
        ? '<span class="badge badge-warning" data-detail="verdict">Matches the changed content</span>'
        : reply.verified === true
          ? '<span class="badge badge-success" data-detail="verdict">Matches the last scan</span>'
          : '<span class="badge badge-error" data-detail="verdict">Differs from the last scan</span>';
      const baseline = recordedChange
        ? '<p class="text-xs text-ostrivan-text-secondary">The scan recorded the changed content as the new baseline.</p>'
        : '';
      now = `
        <div>${verdict}</div>
        ${baseline}
        ${hashLine('Hash recorded by the last scan', reply.expected_hash, 'expected', '-')}
        ${hashLine('Hash of the file now', reply.actual_hash === 'error' ? '' : reply.actual_hash, 'actual', 'The file could not be read again')}
      `;
    }
    return `
      <div class="p-4 rounded-lg bg-ostrivan-bg-tertiary border border-ostrivan-border" data-file-details>
        <div class="flex items-start justify-between gap-4 mb-3">
          <p class="text-sm font-mono text-ostrivan-text-primary break-all min-w-0">${escapeHtml(details.path)}</p>
          <button class="btn-icon text-ostrivan-text-muted flex-shrink-0" data-action="close-details" title="Close">${icon('x', 'w-4 h-4')}</button>
        </div>
        <div class="grid grid-cols-1 md:grid-cols-2 gap-4">
          ${found}
          <div class="space-y-2 text-sm min-w-0" data-detail-now>
            <p class="font-semibold text-ostrivan-text-primary">Now on disk</p>
            ${now}
          </div>
        </div>
      </div>
    `;
  }

  // The path cell takes the width the other columns leave: the folder on a
  // small line of its own, shortened to the characters that width holds
  // (fit-paths.js), and under it the file name, which is never cut; a name
  // wider than the cell wraps. The whole path is the title.
  renderPathCell(fullPath, chars) {
    const { name } = splitFileName(fullPath);
    return `
      <td class="w-full max-w-0">
        <div class="flex items-start gap-2 min-w-0" title="${escapeHtml(fullPath)}" data-path-cell>
          <span class="text-ostrivan-text-muted flex-shrink-0 mt-1">${icon('file', 'w-4 h-4')}</span>
          <span class="block min-w-0 flex-1 font-mono">
            <span class="block truncate text-xs text-ostrivan-text-muted" data-path-folder>${escapeHtml(folderLine(fullPath, chars))}</span>
            <span class="block break-all text-sm text-ostrivan-text-primary" data-path-name>${escapeHtml(name)}</span>
          </span>
        </div>
      </td>
    `;
  }

  // Hashes are cut to their first characters (the full text in the tooltip and
  // in View Details), so that all five columns fit the smallest window.
  renderChangedRow(row, chars) {
    const hash = (value) => (value
      ? `<span class="text-xs font-mono text-ostrivan-text-muted" title="${escapeHtml(value)}">${escapeHtml(shortHash(value, 8))}</span>`
      : '<span class="text-xs text-ostrivan-text-muted">-</span>');
    return `
      <tr data-key="${escapeHtml(row.fullPath)}" data-changed-file="${escapeHtml(row.fullPath)}">
        ${this.renderPathCell(row.fullPath, chars)}
        <td class="whitespace-nowrap"><span class="badge ${pick(CHANGE_BADGES, row.change, 'modified')}">${escapeHtml(row.change)}</span></td>
        <td class="whitespace-nowrap">${hash(row.previousHash)}</td>
        <td class="whitespace-nowrap">${hash(row.currentHash)}</td>
        <td class="whitespace-nowrap">
          <button class="btn-icon text-ostrivan-accent" title="View Details" data-action="view-details" data-file="${escapeHtml(row.fullPath)}" data-row="${row.index}">
            ${icon('externalLink', 'w-4 h-4')}
          </button>
        </td>
      </tr>
    `;
  }

  // The details open in a row right below the row they were asked for.
  renderDetailsRow(details) {
    return `
      <tr data-key="details:${escapeHtml(details.path)}" data-file-details-row>
        <td colspan="5" class="max-w-0">${this.renderFileDetails(details)}</td>
      </tr>
    `;
  }

  // The kind tabs with their counts and the field that narrows the list to
  // the paths holding a text.
  renderChangesFilter(counts, view) {
    const tabs = CHANGE_KINDS.map((k) => `
      <button class="${k.id === view.kind ? TAB_SELECTED : TAB_OTHER}" data-action="changes-kind" data-kind="${k.id}" data-changes-kind="${k.id}">${k.label} <span class="text-ostrivan-text-muted">${groupDigits(counts[k.id])}</span></button>
    `).join('');
    // The field keeps its width: where the tabs leave too little, it goes
    // to a line of its own rather than cut its placeholder.
    return `
      <div class="flex flex-wrap items-center gap-4 mb-4">
        <div class="flex items-center gap-1 p-1 rounded-lg bg-ostrivan-bg-secondary flex-shrink-0">${tabs}</div>
        <div class="relative w-64 max-w-full flex-shrink-0 ml-auto" data-changes-filter>
          <span class="absolute left-3 top-1/2 -translate-y-1/2 text-ostrivan-text-muted">${icon('search', 'w-4 h-4')}</span>
          <input type="text" class="input pl-10" placeholder="Filter by path..." data-input="changes-name" value="${escapeHtml(view.name)}" />
        </div>
      </div>
    `;
  }

  // Where the page is in the filtered list, and the way to every other page.
  renderPager(shown) {
    const button = (where, label, disabled) => `<button class="btn btn-secondary text-sm" data-action="changes-page" data-page="${where}"${disabled ? ' disabled' : ''}>${label}</button>`;
    const first = shown.page === 0;
    const last = shown.page >= shown.pages - 1;
    return `
      <div class="flex items-center justify-between gap-4 mt-4">
        <p class="text-sm text-ostrivan-text-secondary" data-changes-shown>${shown.total === 0 ? 'No changed file matches' : `Showing ${groupDigits(shown.from + 1)}-${groupDigits(shown.to)} of ${groupDigits(shown.total)}`}</p>
        <div class="flex items-center gap-2">
          ${button('first', 'First', first)}
          ${button('prev', 'Previous', first)}
          <span class="text-sm text-ostrivan-text-muted whitespace-nowrap" data-changes-page>Page ${groupDigits(shown.page + 1)} of ${groupDigits(shown.pages)}</span>
          ${button('next', 'Next', last)}
          ${button('last', 'Last', last)}
        </div>
      </div>
    `;
  }

  renderScanResultsTable(state) {
    const all = changedFileRows(state.scanResults);
    const cut = truncatedDirectories(state.scanResults);
    const view = changesViewOf(state);
    const filtered = filterChangedRows(all, view);
    const shown = pageOfRows(filtered, view.page);
    const baselineFiles = baselineListText(state.scanResults);
    let body;
    const line = (text, mark = 'data-changes-empty') => `<tr><td colspan="5" class="text-center text-ostrivan-text-secondary" ${mark}>${escapeHtml(text)}</td></tr>`;
    if (!Array.isArray(state.scanResults)) {
      body = line(noSessionListText(state));
    } else if (all.length === 0 && baselineFiles !== null) {
      body = line(baselineFiles, 'data-changes-baseline');
    } else if (all.length === 0) {
      body = line(emptyListText(state.scanResults));
    } else if (shown.total === 0) {
      body = '<tr><td colspan="5" class="text-center text-ostrivan-text-secondary">No changed file matches the filter</td></tr>';
    } else {
      const details = state.fileDetails;
      const openAt = details ? detailsRowIndex(all, details) : -1;
      body = shown.rows.map((row) => this.renderChangedRow(row, state.pathChars) + (row.index === openAt ? this.renderDetailsRow(details) : '')).join('');
    }
    const note = cut.map((path) => `
      <p class="text-xs text-ostrivan-warning mt-3">Only the first changed files of ${escapeHtml(shortenPath(path, 40))} are listed; the scan found more.</p>
    `).join('');
    const total = all.length === 0 ? '' : `<span class="text-sm text-ostrivan-text-muted" data-changes-total="${all.length}">${countOf(groupDigits(all.length), 'changed file')}</span>`;
    return `
      <div class="card" data-changes>
        <div class="px-6 py-4 border-b border-ostrivan-border flex items-center justify-between gap-4">
          <h2 class="text-lg font-semibold">Modified Files</h2>
          ${total}
        </div>
        <div class="p-6">
          ${all.length === 0 ? '' : this.renderChangesFilter(kindCounts(all), view)}
          <div class="table-container">
            <table class="table">
              <thead>
                <tr>
                  <th class="relative">File Path<span class="absolute invisible font-mono text-xs" aria-hidden="true" data-char-probe>${PROBE_TEXT}</span></th>
                  <th>Status</th>
                  <th>Previous Hash</th>
                  <th>Current Hash</th>
                  <th>Actions</th>
                </tr>
              </thead>
              <tbody>
                ${body}
              </tbody>
            </table>
          </div>
          ${all.length === 0 ? '' : this.renderPager(shown)}
          ${note}
        </div>
      </div>
    `;
  }
}
