// The scan button, the banner of the overall status, and the cards about the
// last scan (whose figures, root and table are fixed samples).
import { icon } from '../icons.js';
import { pick } from '../format.js';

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
  { caption: 'Total Files', value: 1247, icon: 'file', iconColor: 'text-ostrivan-text-muted', rowClass: 'bg-ostrivan-bg-tertiary', valueClass: 'font-bold text-ostrivan-text-primary' },
  { caption: 'Verified', value: 1245, icon: 'fileCheck', iconColor: 'text-ostrivan-success', rowClass: 'bg-ostrivan-success-bg', valueClass: 'font-bold text-ostrivan-success' },
  { caption: 'Modified', value: 2, icon: 'alertTriangle', iconColor: 'text-ostrivan-warning', rowClass: 'bg-ostrivan-warning-bg', valueClass: 'font-bold text-ostrivan-warning' },
  { caption: 'Deleted', value: 0, icon: 'fileX', iconColor: 'text-ostrivan-error', rowClass: 'bg-ostrivan-error-bg', valueClass: 'font-bold text-ostrivan-error' },
];

const MODIFIED_ROWS = [
  { path: 'C:\\Projects\\App\\config.json', status: 'modified', previous: 'a1b2c3...', current: 'd4e5f6...' },
  { path: 'C:\\Projects\\App\\src\\main.js', status: 'modified', previous: 'g7h8i9...', current: 'j0k1l2...' },
];

export class IntegrityCheckView {
  constructor(store, api) {
    this.store = store;
    this.api = api;
  }

  render() {
    const state = this.store.getState();
    const scanning = state.integrityStatus === 'scanning';
    const button = scanning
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
        ${this.renderStatusBanner(state)}
        <div class="grid grid-cols-1 lg:grid-cols-2 gap-6">
          ${this.renderScanOverview()}
          ${this.renderIntegrityDetails(state)}
        </div>
        ${this.renderScanResultsTable()}
      </div>
    `;
  }

  renderStatusBanner(state) {
    const entry = pick(BANNERS, state.integrityStatus, 'unknown');
    return `
      <div class="card p-6 border ${entry.bgClass}">
        <div class="flex items-center gap-4">
          <div class="w-16 h-16 rounded-xl bg-ostrivan-bg-primary/50 flex items-center justify-center flex-shrink-0">
            ${icon(entry.icon, `w-8 h-8 ${entry.iconClass}`)}
          </div>
          <div>
            <h2 class="text-xl font-bold text-ostrivan-text-primary">${entry.title}</h2>
            <p class="text-ostrivan-text-secondary">${entry.description}</p>
          </div>
        </div>
      </div>
    `;
  }

  renderScanOverview() {
    const rows = OVERVIEW_ROWS.map(
      (row) => `
        <div class="flex items-center justify-between p-3 rounded-lg ${row.rowClass}">
          <div class="flex items-center gap-3">
            <span class="${row.iconColor}">${icon(row.icon, 'w-5 h-5')}</span>
            <span class="text-ostrivan-text-secondary">${row.caption}</span>
          </div>
          <span class="${row.valueClass}">${row.value}</span>
        </div>
      `,
    ).join('');
    return `
      <div class="card p-6">
        <h2 class="text-lg font-semibold mb-4">Scan Overview</h2>
        <div class="space-y-3">
          ${rows}
          <div class="flex items-center justify-between p-3 rounded-lg bg-ostrivan-bg-tertiary border-t border-ostrivan-border">
            <div class="flex items-center gap-3">
              <span class="text-ostrivan-text-muted">${icon('clock', 'w-5 h-5')}</span>
              <span class="text-ostrivan-text-secondary">Scan Duration</span>
            </div>
            <span class="font-mono text-ostrivan-text-primary">2.4s</span>
          </div>
        </div>
      </div>
    `;
  }

  renderIntegrityDetails(state) {
    const valid = state.eventChainValid === true;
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
            <p class="text-xs font-mono text-ostrivan-text-muted break-all ml-8">a7f3d8e2c1b4...9f2e1d3c4b5a</p>
          </div>
          <div class="p-4 rounded-lg bg-ostrivan-bg-tertiary">
            <div class="flex items-center gap-3 mb-2">
              ${icon('lock', 'w-5 h-5 text-ostrivan-accent')}
              <span class="font-medium">Event Chain</span>
            </div>
            <div class="flex items-center gap-2 ml-8">
              <span class="status-dot ${valid ? 'status-dot-success' : 'status-dot-error'}"></span>
              <span class="text-sm text-ostrivan-text-secondary">${valid ? 'Chain intact - no tampering detected' : 'Chain integrity compromised'}</span>
            </div>
          </div>
          <button class="btn btn-secondary w-full" data-action="verify-chain">
            ${icon('shieldCheck', 'inline mr-2')}
            Verify Event Chain
          </button>
        </div>
      </div>
    `;
  }

  renderScanResultsTable() {
    const rows = MODIFIED_ROWS.map(
      (row) => `
        <tr>
          <td>
            <div class="flex items-center gap-2">
              <span class="text-ostrivan-text-muted">${icon('file', 'w-4 h-4')}</span>
              <span class="text-sm font-mono">${row.path}</span>
            </div>
          </td>
          <td><span class="badge badge-warning">${row.status}</span></td>
          <td><span class="text-xs font-mono text-ostrivan-text-muted">${row.previous}</span></td>
          <td><span class="text-xs font-mono text-ostrivan-text-muted">${row.current}</span></td>
          <td>
            <button class="btn-icon text-ostrivan-accent" title="View Details">
              ${icon('externalLink', 'w-4 h-4')}
            </button>
          </td>
        </tr>
      `,
    ).join('');
    return `
      <div class="card">
        <div class="px-6 py-4 border-b border-ostrivan-border">
          <h2 class="text-lg font-semibold">Modified Files</h2>
        </div>
        <div class="p-6">
          <div class="table-container">
            <table class="table">
              <thead>
                <tr>
                  <th>File Path</th>
                  <th>Status</th>
                  <th>Previous Hash</th>
                  <th>Current Hash</th>
                  <th>Actions</th>
                </tr>
              </thead>
              <tbody>
                ${rows}
              </tbody>
            </table>
          </div>
        </div>
      </div>
    `;
  }
}
