// One card per protected directory with its figures and buttons, and the
// file tree of the directory whose files the user opened.
import { icon } from '../icons.js';
import { countOf, escapeHtml, formatBytes, formatFullDateTime, groupDigits, shortenPath } from '../format.js';
import { renderFileTreePanel } from './file-tree-panel.js';
import { renderFeedback } from './action-feedback.js';
import { renderExclusionsNote } from './exclusions-note.js';
import { folderStatuses } from '../status.js';
import { folderLook } from './folder-states.js';

export class ProtectedFilesView {
  constructor(store, api) {
    this.store = store;
    this.api = api;
  }

  render() {
    const state = this.store.getState();
    const paths = state.protectedPaths ?? [];
    return `
      <div class="space-y-6">
        <div class="flex items-center justify-between">
          <div>
            <h1 class="text-2xl font-bold text-ostrivan-text-primary">Protected Files</h1>
            <p class="text-ostrivan-text-secondary mt-1">Browse and manage protected directories</p>
          </div>
          <button class="btn btn-primary flex items-center gap-2" data-action="add-path">
            ${icon('plus', 'w-4 h-4')}
            <span>Add Path</span>
          </button>
        </div>
        ${renderFeedback(state, 'add-path', undefined, 'justify-end')}
        ${renderFeedback(state, 'remove-path', undefined, 'justify-end')}
        ${renderExclusionsNote(state.excludePatterns)}
        ${paths.length === 0 ? this.renderEmptyState() : this.renderPathList(paths, state)}
      </div>
    `;
  }

  renderEmptyState() {
    return `
      <div class="card p-12 text-center">
        <div class="w-20 h-20 mx-auto mb-6 rounded-full bg-ostrivan-bg-hover flex items-center justify-center">
          ${icon('folder', 'w-10 h-10 text-ostrivan-text-muted')}
        </div>
        <h3 class="text-xl font-semibold text-ostrivan-text-primary mb-2">No Protected Paths</h3>
        <p class="text-ostrivan-text-secondary mb-6 max-w-md mx-auto">Add directories to protect and monitor their file integrity. Any unauthorized modifications will be detected and logged.</p>
        <button class="btn btn-primary" data-action="add-path">
          ${icon('plus', 'inline mr-2')}
          Add Your First Path
        </button>
      </div>
    `;
  }

  renderPathList(paths, state = this.store.getState()) {
    return `
      <div class="grid grid-cols-1 gap-4">
        ${folderStatuses(state).map((f) => this.renderPathCard(f, state)).join('')}
      </div>
    `;
  }

  renderPathCard(folder, state = this.store.getState()) {
    const record = folder.record;
    const path = record?.path ?? '';
    const id = escapeHtml(record?.id);
    const scanning = folder.status === 'scanning';
    const badge = folderLook(folder.status);
    // Its figures come from its first scan; zeros before it would read as an
    // empty folder. A failed scan keeps those of the last scan that succeeded.
    const unscanned = scanning ? !record?.last_scan : folder.status === 'not-scanned';
    const tree = state.fileTree && state.fileTree.pathId === record?.id ? renderFileTreePanel(state.fileTree, record, state.scanResults) : '';
    const lastScan = record?.last_scan
      ? `
        <div class="flex items-center gap-2 text-sm text-ostrivan-text-muted mb-4">
          ${icon('clock', 'w-4 h-4')}
          <span>Last scanned: ${escapeHtml(formatFullDateTime(record.last_scan))}</span>
        </div>
      `
      : '';
    return `
      <div class="card p-6 hover:border-ostrivan-accent" data-key="${id}" data-folder-card="${escapeHtml(folder.status)}">
        <div class="flex items-start justify-between mb-4">
          <div class="flex items-center gap-4 min-w-0">
            <div class="w-12 h-12 rounded-lg bg-ostrivan-accent-subtle flex items-center justify-center flex-shrink-0">
              ${icon('folderOpen', 'w-6 h-6 text-ostrivan-accent')}
            </div>
            <div class="min-w-0">
              <h3 class="font-semibold text-ostrivan-text-primary truncate" title="${escapeHtml(path)}">${escapeHtml(shortenPath(path, 50))}</h3>
              <p class="text-sm text-ostrivan-text-muted">${escapeHtml(this.countLine(folder, unscanned))}</p>
            </div>
          </div>
          <span class="badge ${badge.badgeClass} flex items-center gap-1 flex-shrink-0">
            ${icon(badge.icon, badge.icon === 'loader' ? 'w-3 h-3 animate-spin' : 'w-3 h-3')}
            ${badge.label}
          </span>
        </div>
        ${unscanned ? this.renderNotScanned() : folder.status === 'baseline-lost' ? '' : `
        <div class="grid grid-cols-3 gap-4 mb-4">
          ${this.renderFigure(record?.file_count ?? 0, 'Files')}
          ${this.renderFigure(record?.directory_count ?? 0, 'Directories')}
          ${this.renderFigure(formatBytes(record?.total_size ?? 0), 'Total Size')}
        </div>`}
        ${this.renderOutcome(folder)}
        ${lastScan}
        <div class="flex items-center gap-2 pt-4 border-t border-ostrivan-border">
          <button class="btn btn-secondary text-sm flex items-center gap-2" data-action="scan-path" data-path-id="${id}"${scanning ? ' disabled' : ''}>
            ${scanning ? icon('loader', 'w-4 h-4 animate-spin') : icon('refresh', 'w-4 h-4')}
            <span>${scanning ? 'Scanning...' : 'Scan Now'}</span>
          </button>
          <button class="btn btn-secondary text-sm flex items-center gap-2" data-action="view-tree" data-path-id="${id}">
            ${icon('file', 'w-4 h-4')}
            <span>View Files</span>
          </button>
          <button class="btn btn-danger text-sm flex items-center gap-2 ml-auto" data-action="remove-path" data-path-id="${id}">
            ${icon('trash', 'w-4 h-4')}
            <span>Remove</span>
          </button>
        </div>
        ${renderFeedback(state, 'scan-path', record?.id, 'mt-3')}
        ${tree}
      </div>
    `;
  }

  // What the last scan found where the figures alone would mislead: a folder
  // not found (its figures are those of the baseline it had), or a scan that
  // got no outcome.
  renderOutcome(folder) {
    if (folder.status === 'vanished') {
      const where = folder.alert ? ' (its alert is in the Event Log)' : '';
      const lost = folder.baseline === 'missing';
      const what = lost
        ? 'and its stored baseline is missing too: no file was found to compare or to record. Once the folder is back, its next scan reports the baseline missing and records the files it finds.'
        : 'every file of its baseline is missing. Its baseline is kept, so the folder scans verified again once it is back unchanged.';
      return `
        <div class="rounded-lg p-3 mb-4 bg-ostrivan-error-bg border border-ostrivan-error/30 flex items-start gap-3" data-folder-vanished>
          <span class="text-ostrivan-error flex-shrink-0">${icon('alertTriangle', 'w-5 h-5')}</span>
          <div class="min-w-0">
            <p class="text-sm font-medium text-ostrivan-text-primary">Folder not found</p>
            <p class="text-xs text-ostrivan-text-secondary break-words">The last scan could not open this folder${where}${lost ? ', ' : ': '}${what}</p>
          </div>
        </div>
      `;
    }
    if (folder.status === 'scan-failed') {
      const when = folder.failedAt ? ` (${formatFullDateTime(folder.failedAt)})` : '';
      return `
        <div class="rounded-lg p-3 mb-4 bg-ostrivan-warning-bg flex items-start gap-3" data-folder-scan-failed>
          <span class="text-ostrivan-warning flex-shrink-0">${icon('alertTriangle', 'w-5 h-5')}</span>
          <p class="text-xs text-ostrivan-text-secondary break-words min-w-0">The last scan${escapeHtml(when)} got no outcome: ${escapeHtml(folder.error ?? 'no reason given')}. The figures are those of the last scan that did.</p>
        </div>
      `;
    }
    if (folder.status === 'baseline-lost') {
      const altered = folder.baseline === 'altered';
      return `
        <div class="rounded-lg p-3 mb-4 bg-ostrivan-error-bg border border-ostrivan-error/30 flex items-start gap-3" data-folder-baseline-lost="${altered ? 'altered' : 'missing'}">
          <span class="text-ostrivan-error flex-shrink-0">${icon('alertTriangle', 'w-5 h-5')}</span>
          <div class="min-w-0">
            <p class="text-sm font-medium text-ostrivan-text-primary">${altered ? 'Baseline altered' : 'Baseline missing'}</p>
            <p class="text-xs text-ostrivan-text-secondary break-words">${altered
              ? 'The stored baseline of this folder was changed since its last scan: it no longer vouches for the files.'
              : 'The stored baseline of this folder was not found at start: no file can be compared with it. The next scan reports it missing and records the files it finds.'}</p>
          </div>
        </div>
      `;
    }
    if (folder.status === 'baseline') {
      return `
        <div class="rounded-lg p-3 mb-4 bg-ostrivan-bg-tertiary" data-folder-baseline>
          <p class="text-xs text-ostrivan-text-secondary">Baseline recorded; nothing compared yet. The next scan compares every file against it.</p>
        </div>
      `;
    }
    return '';
  }

  // The line under the folder's name: what its figures are.
  countLine(folder, unscanned) {
    if (unscanned) return 'Not scanned yet';
    const files = countOf(groupDigits(folder.record?.file_count ?? 0), 'file');
    if (folder.status === 'vanished') return `Folder not found, ${files} ${folder.baseline === 'missing' ? 'at its last scan' : 'in its last baseline'}`;
    if (folder.status === 'baseline-lost') return `Baseline ${folder.baseline === 'altered' ? 'altered' : 'missing'}, ${files} at its last scan`;
    return `${files} monitored`;
  }

  renderNotScanned() {
    return `
      <div class="bg-ostrivan-bg-tertiary rounded-lg p-3 text-center mb-4" data-not-scanned>
        <p class="text-sm font-medium text-ostrivan-text-primary">No figures before the first scan</p>
        <p class="text-xs text-ostrivan-text-muted">Scan Now records its files, directories and total size</p>
      </div>
    `;
  }

  renderFigure(value, caption) {
    return `
      <div class="bg-ostrivan-bg-tertiary rounded-lg p-3 text-center">
        <p class="text-lg font-bold text-ostrivan-text-primary">${escapeHtml(value)}</p>
        <p class="text-xs text-ostrivan-text-muted">${caption}</p>
      </div>
    `;
  }
}
