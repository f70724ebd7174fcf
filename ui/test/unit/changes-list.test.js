// The changed-files list: path order, totals, kinds, the path filter and the
// pages that reach every change, and the folder line fitted to its column.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { changedFileRows } from '../../src/scan-results.js';
import { changesViewOf, filterChangedRows, kindCounts, pageOfRows, turnPage, PAGE_ROWS } from '../../src/changes-list.js';
import { folderLine, PATH_CHARS } from '../../src/views/fit-paths.js';
import { Store } from '../../src/store.js';
import { IntegrityCheckView } from '../../src/views/integrity-check.js';

const HASH = 'ab'.repeat(32);
const KINDS = ['modified', 'new', 'deleted'];

// A scan of `n` changes, answered in an order that is not the path order.
function result(pathId, dir, n) {
  const changed_files = Array.from({ length: n }, (_, i) => {
    const change = KINDS[i % 3];
    return { path: `d${(n - i) % 7}/f${String(n - i).padStart(6, '0')}.txt`, change, previous_hash: change === 'new' ? null : HASH, current_hash: change === 'deleted' ? null : HASH };
  });
  return { path_id: pathId, path: dir, status: 'compromised', total_files: n, verified_files: 0, modified_files: 0, new_files: 0, deleted_files: 0, errors: [], changed_files, changed_files_truncated: false };
}

test('rows come in path order over every folder, numbered in that order, and are built once per reply', () => {
  const results = [result('b', '/srv/zeta', 30), result('a', '/srv/alpha', 20)];
  const rows = changedFileRows(results);
  assert.equal(rows.length, 50);
  const paths = rows.map((r) => r.fullPath);
  assert.deepEqual(paths, [...paths].sort());
  assert.ok(paths[0].startsWith('/srv/alpha/'));
  assert.deepEqual(rows.map((r) => r.index), rows.map((_, i) => i));
  assert.equal(changedFileRows(results), rows, 'the same list for the same reply');
});

test('kinds, the path filter and the pages reach every change exactly once', () => {
  const rows = changedFileRows([result('a', '/srv/data', 7000)]);
  assert.deepEqual(kindCounts(rows), { all: 7000, modified: 2334, new: 2333, deleted: 2333 });
  const cases = [
    // [filter, how many match]
    [{ kind: 'all', name: '' }, 7000],
    [{ kind: 'deleted', name: '' }, 2333],
    [{ kind: 'all', name: 'D3/' }, 1000],
    [{ kind: 'modified', name: 'f000001' }, rows.filter((r) => r.change === 'modified' && r.fullPath.includes('f000001')).length],
    [{ kind: 'new', name: 'no such file' }, 0],
  ];
  for (const [filter, count] of cases) {
    const matches = filterChangedRows(rows, filter);
    assert.equal(matches.length, count, JSON.stringify(filter));
    const seen = [];
    const { pages } = pageOfRows(matches, 0);
    for (let page = 0; page < pages; page++) seen.push(...pageOfRows(matches, page).rows.map((r) => r.index));
    assert.deepEqual(seen, matches.map((r) => r.index), `every page of ${JSON.stringify(filter)}`);
  }
  const last = pageOfRows(rows, 999);
  const pages = 7000 / PAGE_ROWS;
  assert.deepEqual([last.page, last.pages, last.from, last.to, last.rows.length], [pages - 1, pages, 7000 - PAGE_ROWS, 7000, PAGE_ROWS], 'past the end: the last page');
  assert.deepEqual(pageOfRows([], 3), { rows: [], page: 0, pages: 1, from: 0, to: 0, total: 0 });
});

test('the pager\'s buttons and the list\'s own state', () => {
  const cases = [['first', 5, 0], ['prev', 5, 4], ['prev', 0, 0], ['next', 5, 6], ['next', 9, 9], ['last', 2, 9], ['3', 0, 3], ['99', 0, 9], ['x', 4, 4]];
  for (const [where, current, expected] of cases) assert.equal(turnPage(current, 10, where), expected, `${where} from ${current}`);
  assert.deepEqual(changesViewOf({}), { kind: 'all', name: '', page: 0 });
  assert.deepEqual(changesViewOf({ changesView: { kind: 'bogus', name: 7, page: -1 } }), { kind: 'all', name: '', page: 0 });
  assert.deepEqual(changesViewOf({ changesView: { kind: 'new', name: 'x', page: 2 } }), { kind: 'new', name: 'x', page: 2 });
});

test('the folder line fits the characters its column holds; the name is never cut', () => {
  const path = '/home/user/projects/customer-portal/release-candidate/tree/src/components/widgets/file-0042.txt';
  const cases = [
    // [chars, folder line]
    [200, '/home/user/projects/customer-portal/release-candidate/tree/src/components/widgets/'],
    [40, '/home/.../tree/src/components/widgets/'],
    [20, '/home/.../widgets/'],
    [5, '/home/.../'],
  ];
  for (const [chars, line] of cases) {
    assert.equal(folderLine(path, chars), line, String(chars));
    assert.ok(line.length <= Math.max(chars, '/home/.../'.length));
  }
  assert.equal(folderLine(path, undefined), folderLine(path, PATH_CHARS), 'not measured yet');
  assert.equal(folderLine('/a.txt', 3), '/');
});

test('20,000 changes draw one page of rows, say their total, and the last page holds the last path', () => {
  const results = [result('a', '/srv/data', 20000)];
  const store = new Store();
  store.setState({ loading: false, scanResults: results, protectedPaths: [{ id: 'a', path: '/srv/data', status: 'compromised', last_scan: '2026-01-01T00:00:00Z', file_count: 20000 }] });
  const html = new IntegrityCheckView(store).render();
  assert.equal((html.match(/data-changed-file=/g) ?? []).length, PAGE_ROWS);
  assert.ok(html.includes('data-changes-total="20000">20,000 changed files</span>'));
  assert.ok(html.includes(`Showing 1-${PAGE_ROWS} of 20,000`) && html.includes(`Page 1 of ${20000 / PAGE_ROWS}`));
  store.setState({ changesView: { kind: 'all', name: '', page: 20000 / PAGE_ROWS - 1 } });
  const last = new IntegrityCheckView(store).render();
  const lastPath = changedFileRows(results).at(-1).fullPath;
  assert.ok(last.includes(`data-changed-file="${lastPath}"`));
  assert.ok(last.includes(`Showing ${(20000 - PAGE_ROWS + 1).toLocaleString("en-US")}-20,000 of 20,000`));
  assert.match(last, /data-page="next" disabled/);
});
