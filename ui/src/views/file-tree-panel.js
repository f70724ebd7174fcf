// The files of one protected directory as its last scan recorded them, drawn
// inside the directory's card: folders collapsed until opened, each file with
// its size, hash and what the last scan of this session found for it.
import { icon } from '../icons.js';
import { escapeHtml, formatBytes, shortHash } from '../format.js';
import { relativeToRoot, visibleRows } from '../file-tree.js';
import { fileStatusFromScan } from '../status.js';

const FILE_BADGES = {
  verified: { label: 'verified', class: 'badge-success' },
  modified: { label: 'modified', class: 'badge-warning' },
  new: { label: 'new', class: 'badge-info' },
  deleted: { label: 'deleted', class: 'badge-error' },
  unknown: { label: 'not checked', class: 'badge-info' },
};

function fileBadge(status) {
  return Object.hasOwn(FILE_BADGES, status) ? FILE_BADGES[status] : FILE_BADGES.unknown;
}

const indent = (depth) => `style="padding-left: ${0.75 + depth * 1.25}rem"`;

function renderDirectoryRow(row) {
  const node = row.node;
  const count = Array.isArray(node.children) ? node.children.length : 0;
  return `
    <button class="w-full flex items-center gap-2 py-1.5 pr-3 text-left text-sm hover:bg-ostrivan-bg-hover" ${indent(row.depth)}
            data-action="toggle-node" data-node="${escapeHtml(row.address)}" aria-expanded="${row.expanded}">
      <span class="text-ostrivan-text-muted flex-shrink-0">${icon(row.expanded ? 'chevronDown' : 'chevronRight', 'w-4 h-4')}</span>
      <span class="text-ostrivan-accent flex-shrink-0">${icon(row.expanded ? 'folderOpen' : 'folder', 'w-4 h-4')}</span>
      <span class="text-ostrivan-text-primary truncate">${escapeHtml(node.name)}</span>
      <span class="text-xs text-ostrivan-text-muted flex-shrink-0">${count} ${count === 1 ? 'item' : 'items'}</span>
    </button>
  `;
}

function renderFileRow(row, status) {
  const node = row.node;
  const badge = fileBadge(status ?? node.status);
  return `
    <div class="flex items-center gap-2 py-1.5 pr-3 text-sm" ${indent(row.depth)} data-file-path="${escapeHtml(node.path)}">
      <span class="w-4 flex-shrink-0"></span>
      <span class="text-ostrivan-text-muted flex-shrink-0">${icon('file', 'w-4 h-4')}</span>
      <span class="text-ostrivan-text-primary truncate min-w-0 flex-1" title="${escapeHtml(node.path)}">${escapeHtml(node.name)}</span>
      <span class="text-xs text-ostrivan-text-muted flex-shrink-0">${escapeHtml(formatBytes(node.size ?? 0))}</span>
      <span class="text-xs font-mono text-ostrivan-text-muted flex-shrink-0" title="${escapeHtml(node.hash)}">${escapeHtml(shortHash(node.hash))}</span>
      <span class="badge ${badge.class} flex-shrink-0">${badge.label}</span>
    </div>
  `;
}

function renderMoreRow(row) {
  return `
    <button class="w-full py-1.5 pr-3 text-left text-sm text-ostrivan-text-secondary hover:text-ostrivan-accent" ${indent(row.depth + 1)}
            data-action="more-nodes" data-node="${escapeHtml(row.address)}">Show ${row.hidden} more</button>
  `;
}

function renderBody(tree, record, scanResults) {
  if (tree.loading) {
    return `<p class="p-4 text-sm text-ostrivan-text-secondary flex items-center gap-2">${icon('loader', 'w-4 h-4 animate-spin')} Loading files...</p>`;
  }
  if (tree.error) return `<p class="p-4 text-sm text-ostrivan-error">${escapeHtml(tree.error)}</p>`;
  const rows = visibleRows(tree.root, tree.expanded, tree.shown);
  if (rows.length === 0) return '<p class="p-4 text-sm text-ostrivan-text-secondary">No files were found by the last scan.</p>';
  const rootPath = tree.root?.path ?? record?.path;
  return rows
    .map((row) => {
      if (row.kind === 'more') return renderMoreRow(row);
      if (row.node.is_dir) return renderDirectoryRow(row);
      return renderFileRow(row, fileStatusFromScan(scanResults, record?.id, relativeToRoot(rootPath, row.node.path)));
    })
    .join('');
}

export function renderFileTreePanel(tree, record, scanResults) {
  return `
    <div class="mt-4 pt-4 border-t border-ostrivan-border" data-file-tree="${escapeHtml(record?.id)}">
      <div class="flex items-center justify-between mb-2">
        <h4 class="font-medium text-ostrivan-text-primary">Files</h4>
        <button class="btn-icon text-ostrivan-text-muted" data-action="close-tree" title="Close">${icon('x', 'w-4 h-4')}</button>
      </div>
      <div class="rounded-lg bg-ostrivan-bg-tertiary max-h-96 overflow-y-auto py-1" data-scroll-key="file-tree">
        ${renderBody(tree, record, scanResults)}
      </div>
    </div>
  `;
}
