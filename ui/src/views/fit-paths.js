// Fits the folder line of each changed-file path to the width its column has
// in this window: it is shortened in the middle ("/tmp/.../tree/") until it
// fits; the file name below it is never cut. Without layout (or before this
// runs) the stylesheet cuts the folder line at its end instead.
import { shortenMiddle, splitFileName } from '../format.js';

export const PATH_CHARS = 64;

export function pathParts(fullPath, max = PATH_CHARS) {
  return splitFileName(shortenMiddle(fullPath, max));
}

export function fitPathCells(root) {
  for (const cell of root.querySelectorAll('[data-path-cell]')) {
    const folder = cell.querySelector('[data-path-folder]');
    const name = cell.querySelector('[data-path-name]');
    const full = cell.title;
    if (!folder || !name || !full) continue;
    folder.textContent = pathParts(full).folder;
    const fits = () => folder.scrollWidth <= folder.clientWidth;
    if (fits() || folder.textContent.length === 0) continue;
    // The font is monospaced: one measurement gives the characters that fit.
    const perChar = folder.scrollWidth / folder.textContent.length;
    let budget = Math.floor(folder.clientWidth / perChar) + name.textContent.length;
    for (let tries = 0; tries < 12 && !fits() && budget > 0; tries++, budget -= 2) {
      folder.textContent = pathParts(full, budget).folder;
    }
  }
}
