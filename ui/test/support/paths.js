// Where the browser tests find the built page and put their pictures.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export const DIST_DIR = process.env.OH_PAGE_DIST || path.join(UI_DIR, 'dist');
export const SHOTS_DIR = process.env.OH_PAGE_SHOTS || path.join(UI_DIR, '..', 'build', 'page-screenshots');
