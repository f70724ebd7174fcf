// The rows of a directory's file tree that are on screen: a directory's
// children are drawn only once it is expanded, and at most a batch of them at
// a time, so a tree of a few hundred thousand files costs no more to draw than
// the rows the user opened.

export const CHILD_BATCH = 200;

// A node is addressed by the indexes of the children leading to it from the
// root ("" is the root, "3.0" the first child of the root's fourth child).
const childAddress = (address, index) => (address === '' ? String(index) : `${address}.${index}`);

// Visible rows, depth first: { kind: 'node', node, address, depth, expanded }
// for every drawn node and { kind: 'more', address, depth, hidden } where a
// directory holds more children than it shows.
export function visibleRows(root, expanded = {}, shown = {}) {
  const rows = [];
  if (!root) return rows;
  const walk = (node, address, depth) => {
    const children = Array.isArray(node.children) ? node.children : [];
    const limit = Math.min(children.length, shown[address] ?? CHILD_BATCH);
    for (let i = 0; i < limit; i++) {
      const child = children[i];
      const at = childAddress(address, i);
      const open = child.is_dir === true && expanded[at] === true;
      rows.push({ kind: 'node', node: child, address: at, depth, expanded: open });
      if (open) walk(child, at, depth + 1);
    }
    if (children.length > limit) rows.push({ kind: 'more', address, depth, hidden: children.length - limit });
  };
  walk(root, '', 0);
  return rows;
}

// A file's path below the protected directory, as the scan's change list names it.
export function relativeToRoot(rootPath, filePath) {
  const root = String(rootPath ?? '');
  const path = String(filePath ?? '');
  if (root !== '' && path.startsWith(root)) {
    const rest = path.slice(root.length);
    return rest.startsWith('/') || rest.startsWith('\\') ? rest.slice(1) : rest;
  }
  return path;
}
