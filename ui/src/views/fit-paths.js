// Fits the folder line of each changed-file path to the width its column has
// in this window: shortened in the middle ("/tmp/.../tree/") to the number of
// characters the column holds; the file name below it is never cut. The font
// is monospaced, so one character's width, measured once, and the column's
// width, read once per render, give that number for every row; the rows are
// then drawn with it, and no row is measured. Without layout (in node, or
// before the first measurement) the stylesheet cuts the folder line at its end.
import { shortenMiddle, splitFileName } from '../format.js';

export const PATH_CHARS = 64;

// The fewest characters a folder line is cut to: its start and "/.../".
const MIN_CHARS = 12;

// The probe the table carries in its header: ten characters of the path font.
export const PROBE_TEXT = '0000000000';

export function pathParts(fullPath, max = PATH_CHARS) {
  return splitFileName(shortenMiddle(fullPath, max));
}

// The folder line for a column of `chars` characters (PATH_CHARS when not
// measured yet).
export function folderLine(fullPath, chars) {
  const { folder, name } = splitFileName(fullPath);
  const fit = Number.isInteger(chars) ? chars : PATH_CHARS;
  if (folder.length <= fit) return folder;
  return pathParts(fullPath, fit + name.length).folder;
}

const charWidths = new WeakMap();

// The number of path characters the column holds, or null when nothing is
// laid out to measure. Reads only; the caller writes afterwards.
export function measurePathChars(root) {
  const folder = root?.querySelector('[data-path-folder]');
  const probe = root?.querySelector('[data-char-probe]');
  if (!folder || !probe) return null;
  const doc = root.ownerDocument;
  let charWidth = charWidths.get(doc);
  const width = folder.clientWidth;
  if (!charWidth) {
    charWidth = probe.getBoundingClientRect().width / PROBE_TEXT.length;
    // Kept once the page's fonts are in: a fallback font has other widths.
    if (charWidth > 0 && (!doc.fonts || doc.fonts.status === 'loaded')) charWidths.set(doc, charWidth);
  }
  if (!(width > 0) || !(charWidth > 0)) return null;
  return Math.max(MIN_CHARS, Math.floor(width / charWidth));
}
