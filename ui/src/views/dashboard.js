// The first view: figures, the protected directories, quick actions, the
// overall status and the state of the event chain.
import { icon } from '../icons.js';
import { escapeHtml, formatRelativeTime, groupDigits, pick, shortenPath } from '../format.js';
import { renderFeedback } from './action-feedback.js';
import { chainView, folderStatuses, overallStatus, scanRunning } from '../status.js';
import { scanOverview } from '../scan-results.js';
import { STAT_EARLIER, STAT_NEUTRAL, alertReasons, baselineLostLine, baselineTexts, earlierTexts, overallEntry, statusIcon } from './overall-states.js';
import { folderLine, folderLook } from './folder-states.js';
import { chainLook, chainRecordLine, renderChainRecordLink, renderChainTile, renderChainTimeLine } from './chain-states.js';

export const DASHBOARD_STATUS = {
  verified: {
    title: 'All Files Verified',
    description: 'No integrity violations detected',
    icon: 'shieldCheck',
    bgClass: 'bg-ostrivan-success-bg border-ostrivan-success/30',
    iconClass: 'text-ostrivan-success',
  },
  compromised: {
    title: 'Integrity Alert',
    description: 'File modifications detected',
    icon: 'shieldAlert',
    bgClass: 'bg-ostrivan-error-bg border-ostrivan-error/30',
    iconClass: 'text-ostrivan-error',
  },
  scanning: {
    title: 'Scanning...',
    description: 'Verifying file integrity',
    icon: 'loader',
    bgClass: 'bg-ostrivan-info-bg border-ostrivan-info/30',
    iconClass: 'text-ostrivan-info',
  },
  unknown: {
    title: 'Status Unknown',
    description: 'Run a scan to check integrity',
    icon: 'shield',
    bgClass: 'bg-ostrivan-bg-hover border-ostrivan-border',
    iconClass: 'text-ostrivan-text-muted',
  },
};

const STATUS_WORDS = { verified: 'Secure', compromised: 'Alert', scanning: 'Scanning', unknown: 'Unknown' };

const STATUS_ICON_BG = {
  verified: 'bg-ostrivan-success-bg text-ostrivan-success',
  compromised: 'bg-ostrivan-error-bg text-ostrivan-error',
  scanning: 'bg-ostrivan-info-bg text-ostrivan-info',
  unknown: 'bg-ostrivan-bg-hover text-ostrivan-text-muted',
};

const QUICK_ACTIONS = [
  { action: 'scan', icon: 'refresh', label: 'Full Integrity Scan' },
  { action: 'add-path', icon: 'plus', label: 'Add Protected Path' },
  { action: 'export-report', icon: 'download', label: 'Export Report' },
  { action: 'verify-chain', icon: 'hash', label: 'Verify Event Chain' },
];

// What the alert is about, as the status card says it.
export function dashboardAlertText(alert) {
  const parts = [];
  if (alert.vanished.length === 1) parts.push(`Folder not found: ${shortenPath(alert.vanished[0], 40)}`);
  else if (alert.vanished.length > 1) parts.push(`${alert.vanished.length} folders not found`);
  // Only changed files are "modifications": a lost or altered baseline is named as such.
  const reasons = alert.reasons ?? { changed: alert.compromised };
  if (reasons.changed > 0) parts.push(DASHBOARD_STATUS.compromised.description);
  if (reasons.baseline_missing > 0) parts.push(`Baseline missing in ${reasons.baseline_missing === 1 ? '1 folder' : `${reasons.baseline_missing} folders`}`);
  if (reasons.baseline_altered > 0) parts.push(`Baseline altered in ${reasons.baseline_altered === 1 ? '1 folder' : `${reasons.baseline_altered} folders`}`);
  if (alert.baselineLost?.length > 0) parts.push(baselineLostLine(alert.baselineLost));
  if (alert.chain) parts.push('Event chain failed verification');
  if (alert.chainRecord) parts.push(chainRecordLine(alert.chainRecord));
  return parts.join('. ');
}

// The files monitored now: a folder not found monitors none, whatever its
// baseline counted.
export function getTotalFiles(state) {
  return folderStatuses(state).filter((f) => f.status !== 'vanished').reduce((sum, f) => sum + (Number(f.record?.file_count) || 0), 0);
}

// The Status tile's word; a neutral state names itself ("Not scanned"), and a
// verified state no scan of this session gave says it is an earlier result.
export function formatStatus(status, reason = null, thisSession = true) {
  if (status === 'unknown' && reason) return pick(STAT_NEUTRAL, reason, 'unknown');
  if (status === 'verified' && !thisSession) return STAT_EARLIER;
  return pick(STATUS_WORDS, status, 'unknown');
}

export function getStatusIconBg(status) {
  return pick(STATUS_ICON_BG, status, 'unknown');
}

export class DashboardView {
  constructor(store, api) {
    this.store = store;
    this.api = api;
  }

  render() {
    const state = this.store.getState();
    const paths = state.protectedPaths ?? [];
    const overall = overallStatus(state);
    return `
      <div class="space-y-6">
        <div class="flex items-center justify-between">
          <div>
            <h1 class="text-2xl font-bold text-ostrivan-text-primary">Dashboard</h1>
            <p class="text-ostrivan-text-secondary mt-1">Monitor your file integrity status</p>
          </div>
          <button class="btn btn-primary flex items-center gap-2" data-action="scan"${scanRunning(state) ? ' disabled' : ''}>
            ${icon('refresh', 'w-4 h-4')}
            <span>Run Scan</span>
          </button>
        </div>
        ${renderFeedback(state, 'scan', undefined, 'justify-end')}
        <div class="grid grid-cols-1 md:grid-cols-2 lg:grid-cols-4 gap-4">
          ${this.renderStatCard('Protected Paths', paths.length, 'folder', 'bg-ostrivan-accent-subtle text-ostrivan-accent')}
          ${this.renderStatCard('Total Files', getTotalFiles(state), 'file', 'bg-ostrivan-info-bg text-ostrivan-info')}
          ${this.renderStatCard(
            'Last Scan',
            overall.lastScan ? formatRelativeTime(overall.lastScan) : 'Never',
            'clock',
            'bg-ostrivan-warning-bg text-ostrivan-warning',
          )}
          ${this.renderStatCard('Status', formatStatus(overall.status, overall.reason, overall.thisSession), statusIcon(overall.status), getStatusIconBg(overall.status), alertReasons(overall.alert).join('; '))}
        </div>
        <div class="grid grid-cols-1 lg:grid-cols-3 gap-6">
          <div class="lg:col-span-2">
            ${this.renderProtectedPaths(state)}
          </div>
          <div class="space-y-6">
            ${this.renderQuickActions(state)}
            ${this.renderIntegrityStatus(state, overall)}
            ${this.renderChainStatus(state)}
          </div>
        </div>
      </div>
    `;
  }

  renderStatCard(label, value, iconName, tileClasses, title = '') {
    // Words ("Scanning", "5 minutes ago") are set smaller than figures: at the
    // window's default size a quarter of the row leaves them about 114 px beside
    // the tile, which holds every word the tiles show in at most two lines.
    const valueClass = typeof value === 'number' ? 'stat-value' : 'stat-value text-xl leading-7';
    return `
      <div class="stat-card"${title ? ` title="${escapeHtml(title)}"` : ''}>
        <div class="flex items-center justify-between gap-4">
          <div class="min-w-0">
            <p class="${valueClass}">${escapeHtml(typeof value === 'number' ? groupDigits(value) : value)}</p>
            <p class="stat-label">${label}</p>
          </div>
          <div class="stat-icon ${tileClasses} flex-shrink-0">
            ${icon(iconName, 'w-6 h-6')}
          </div>
        </div>
      </div>
    `;
  }

  renderProtectedPaths(state) {
    const paths = state.protectedPaths ?? [];
    const body = paths.length === 0
      ? `
        <div class="p-12 text-center">
          <div class="w-16 h-16 mx-auto mb-4 rounded-full bg-ostrivan-bg-hover flex items-center justify-center">
            ${icon('folder', 'w-8 h-8 text-ostrivan-text-muted')}
          </div>
          <p class="text-ostrivan-text-secondary mb-4">No protected paths configured</p>
          <button class="btn btn-primary" data-action="add-path">Add Protected Path</button>
        </div>
      `
      : `
        <div class="divide-y divide-ostrivan-border">
          ${folderStatuses(state).map((f) => this.renderPathItem(f)).join('')}
        </div>
      `;
    return `
      <div class="card">
        <div class="px-6 py-4 border-b border-ostrivan-border flex items-center justify-between">
          <h2 class="text-lg font-semibold">Protected Paths</h2>
          <button class="btn-icon" data-action="add-path" title="Add Path">
            ${icon('plus', 'w-5 h-5')}
          </button>
        </div>
        ${renderFeedback(state, 'add-path', undefined, 'px-6 pt-3')}
        ${renderFeedback(state, 'remove-path', undefined, 'px-6 pt-3')}
        ${body}
      </div>
    `;
  }

  // The row says what the folder's last scan did: a folder never scanned has
  // no figures, a first scan recorded a baseline, a vanished folder was not found.
  renderPathItem(folder) {
    const record = folder.record;
    const path = record?.path ?? '';
    const look = folderLook(folder.status);
    return `
      <div class="px-6 py-4 flex items-center justify-between gap-4 hover:bg-ostrivan-bg-hover transition-colors" data-key="${escapeHtml(record?.id)}" data-folder-row="${escapeHtml(folder.status)}">
        <div class="flex items-center gap-3 min-w-0">
          <span class="text-ostrivan-accent flex-shrink-0">${icon('folderOpen', 'w-5 h-5')}</span>
          <div class="min-w-0">
            <p class="text-sm font-medium text-ostrivan-text-primary truncate" title="${escapeHtml(path)}">${escapeHtml(shortenPath(path, 40))}</p>
            <p class="text-xs ${folder.status === 'vanished' || folder.status === 'baseline-lost' ? 'text-ostrivan-error' : 'text-ostrivan-text-muted'}"${folder.error ? ` title="${escapeHtml(folder.error)}"` : ''}>${escapeHtml(folderLine(folder))}</p>
          </div>
        </div>
        <div class="flex items-center gap-3 flex-shrink-0">
          <span class="badge ${look.badgeClass}">${look.word}</span>
          <button class="btn-icon text-ostrivan-text-muted hover:text-ostrivan-error" data-action="remove-path" data-path-id="${escapeHtml(record?.id)}" title="Remove">
            ${icon('trash', 'w-4 h-4')}
          </button>
        </div>
      </div>
    `;
  }

  renderQuickActions(state = this.store.getState()) {
    return `
      <div class="card p-6">
        <h2 class="text-lg font-semibold mb-4">Quick Actions</h2>
        <div class="space-y-3">
          ${QUICK_ACTIONS.map(
            (a) => `
            <button class="btn btn-secondary w-full flex items-center gap-3" data-action="${a.action}" data-origin="quick-${a.action}"${a.action === 'scan' && scanRunning(state) ? ' disabled' : ''}>
              ${icon(a.icon, 'w-4 h-4')}
              <span>${a.label}</span>
            </button>
            ${renderFeedback(state, `quick-${a.action}`)}
          `,
          ).join('')}
        </div>
      </div>
    `;
  }

  renderIntegrityStatus(state, overall = overallStatus(state)) {
    const baseline = overall.status === 'verified' ? earlierTexts(overall) ?? baselineTexts(scanOverview(state.scanResults)) : null;
    const alert = overall.alert ? { description: dashboardAlertText(overall.alert) } : null;
    const entry = { ...overallEntry(DASHBOARD_STATUS, overall), ...baseline, ...alert };
    return `
      <div class="card p-6 border ${entry.bgClass}" data-integrity-card>
        <div class="flex items-center gap-4">
          ${icon(entry.icon, `w-8 h-8 flex-shrink-0 ${entry.iconClass}`)}
          <div class="min-w-0">
            <p class="font-semibold">${entry.title}</p>
            <p class="text-sm text-ostrivan-text-secondary break-words">${escapeHtml(entry.description)}</p>
          </div>
        </div>
      </div>
    `;
  }

  // A record of tampering says what happened, when, and leads to its alert.
  renderChainStatus(state) {
    const view = chainView(state);
    const chain = chainLook(view);
    const description = `<p class="text-sm text-ostrivan-text-secondary break-words" data-chain-description>${escapeHtml(chain.description)}</p>`;
    const lines = view.status === 'recorded'
      ? `${description}${renderChainTimeLine(state, 'text-xs text-ostrivan-text-muted mt-1')}${renderChainRecordLink(state)}`
      : renderChainTimeLine(state, 'text-sm text-ostrivan-text-secondary') || description;
    return `
      <div class="card p-6" data-dashboard-chain="${escapeHtml(view.status)}">
        <div class="flex items-center gap-4">
          ${renderChainTile(chain)}
          <div class="min-w-0">
            <p class="font-semibold">${escapeHtml(chain.title)}</p>
            ${lines}
          </div>
        </div>
      </div>
    `;
  }
}
