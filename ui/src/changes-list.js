// The Integrity Check's list of changed files: every change the scans of this
// session found, in path order, reached page by page and narrowed by kind and
// by a part of the path. Only one page of rows is ever drawn, so a scan that
// found 100,000 changes costs no more to show than one that found 100.

export const PAGE_ROWS = 50;

export const CHANGE_KINDS = [
  { id: 'all', label: 'All' },
  { id: 'modified', label: 'Modified' },
  { id: 'new', label: 'New' },
  { id: 'deleted', label: 'Deleted' },
];

// The list's own state in the store (`changesView`), null meaning the first
// page of every change.
export function changesViewOf(state) {
  const view = state?.changesView ?? {};
  return {
    kind: CHANGE_KINDS.some((k) => k.id === view.kind) ? view.kind : 'all',
    name: typeof view.name === 'string' ? view.name : '',
    page: Number.isInteger(view.page) && view.page >= 0 ? view.page : 0,
  };
}

const countCache = new WeakMap();

// How many rows of each kind, for the kind tabs.
export function kindCounts(rows) {
  if (countCache.has(rows)) return countCache.get(rows);
  const counts = { all: rows.length, modified: 0, new: 0, deleted: 0 };
  for (const row of rows) if (Object.hasOwn(counts, row.change) && row.change !== 'all') counts[row.change] += 1;
  countCache.set(rows, counts);
  return counts;
}

// The last filter asked for, per list of rows: typing a name asks again for
// every page drawn while it stands.
const filterCache = new WeakMap();

export function filterChangedRows(rows, { kind = 'all', name = '' } = {}) {
  const needle = name.trim().toLowerCase();
  const cached = filterCache.get(rows);
  if (cached && cached.kind === kind && cached.needle === needle) return cached.rows;
  const matches = rows.filter((row) => (kind === 'all' || row.change === kind)
    && (needle === '' || row.fullPath.toLowerCase().includes(needle)));
  filterCache.set(rows, { kind, needle, rows: matches });
  return matches;
}

// One page of the filtered rows; a page past the end shows the last one.
export function pageOfRows(rows, page, size = PAGE_ROWS) {
  const pages = Math.max(1, Math.ceil(rows.length / size));
  const at = Math.min(Math.max(0, page), pages - 1);
  const from = at * size;
  return { rows: rows.slice(from, from + size), page: at, pages, from, to: Math.min(rows.length, from + size), total: rows.length };
}

// The page a pager button leads to.
export function turnPage(current, pages, where) {
  switch (where) {
    case 'first': return 0;
    case 'prev': return Math.max(0, current - 1);
    case 'next': return Math.min(pages - 1, current + 1);
    case 'last': return pages - 1;
    default: {
      const n = Number(where);
      return Number.isInteger(n) ? Math.min(Math.max(0, n), pages - 1) : current;
    }
  }
}

