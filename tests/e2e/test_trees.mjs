// The folders the window tests protect: the ledger, three small files, and
// the mass tree, 100 folders of 200 files (20,000). The mass change modifies
// every fourth file's content, deletes one file in twenty and adds ten to each
// folder: 5,000 modified, 1,000 deleted, 1,000 new.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const FOLDERS = 100;
const PER_FOLDER = 200;
const folderOf = (root, d) => join(root, `dir-${String(d).padStart(3, '0')}`);
const fileOf = (root, d, f) => join(folderOf(root, d), `file-${String(f).padStart(4, '0')}.txt`);

// The files the change touches, by kind.
export function massChange(root) {
  const change = { modified: [], deleted: [], added: [] };
  for (let d = 0; d < FOLDERS; d++) {
    for (let f = 0; f < PER_FOLDER; f++) {
      if (f % 4 === 1) change.modified.push(fileOf(root, d, f));
      else if (f % 20 === 2) change.deleted.push(fileOf(root, d, f));
    }
    for (let n = 0; n < 10; n++) change.added.push(join(folderOf(root, d), `added-${n}.txt`));
  }
  return change;
}

export function writeLedger(root) {
  mkdirSync(join(root, 'sub'), { recursive: true });
  writeFileSync(join(root, 'a.txt'), 'alpha');
  writeFileSync(join(root, 'b.txt'), 'beta');
  writeFileSync(join(root, 'sub', 'c.txt'), 'gamma');
}

export function writeMassTree(root) {
  for (let d = 0; d < FOLDERS; d++) {
    mkdirSync(folderOf(root, d), { recursive: true });
    for (let f = 0; f < PER_FOLDER; f++) writeFileSync(fileOf(root, d, f), `file ${d}/${f}`);
  }
}

export function changeMassTree(root) {
  const change = massChange(root);
  for (const file of change.modified) writeFileSync(file, `changed ${file}`);
  for (const file of change.deleted) rmSync(file);
  for (const file of change.added) writeFileSync(file, 'new');
  return change;
}
