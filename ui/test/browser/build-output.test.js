// The built page is what the program embeds: exactly three files, the document
// naming the other two in the required order, nothing that needs the network
// besides the web-fonts links.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadAssets } from '../support/static-server.js';
import { DIST_DIR } from '../support/paths.js';

const assets = loadAssets(DIST_DIR);
const html = assets.get('/index.html')?.toString('utf8') ?? '';

test('dist holds the document, one hashed script module and one hashed stylesheet', () => {
  const keys = [...assets.keys()];
  assert.equal(keys.length, 3, keys.join(', '));
  assert.ok(keys.includes('/index.html'));
  assert.equal(keys.filter((k) => /^\/assets\/index-[\w-]{8}\.css$/.test(k)).length, 1, keys.join(', '));
  assert.equal(keys.filter((k) => /^\/assets\/index-[\w-]{8}\.js$/.test(k)).length, 1, keys.join(', '));
  for (const [key, bytes] of assets) assert.ok(/^[\x00-\x7f]*$/.test(bytes.toString('latin1')), `${key} is ASCII`);
});

test('the document carries its policy, fonts, script and stylesheet in order', () => {
  const keys = [...assets.keys()];
  const js = keys.find((k) => k.endsWith('.js'));
  const css = keys.find((k) => k.endsWith('.css'));
  assert.ok(html.startsWith('<!DOCTYPE html>'));
  const order = [
    '<html lang="en" class="dark">',
    '<meta charset="UTF-8"',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0"',
    `<meta http-equiv="Content-Security-Policy" content="default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; font-src 'self' https://fonts.gstatic.com; img-src 'self' data:;"`,
    '<title>Ostrivan Halvek</title>',
    '<link rel="preconnect" href="https://fonts.googleapis.com"',
    '<link rel="preconnect" href="https://fonts.gstatic.com" crossorigin',
    'href="https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600;700&amp;family=JetBrains+Mono:wght@400;500&amp;display=swap" rel="stylesheet"',
    `<script type="module" crossorigin src="${js}"></script>`,
    `<link rel="stylesheet" crossorigin href="${css}">`,
    '<body class="bg-ostrivan-bg-primary text-ostrivan-text-primary antialiased">',
    '<div id="app"></div>',
  ];
  let at = 0;
  for (const piece of order) {
    const found = html.indexOf(piece, at);
    assert.ok(found >= 0, `missing or out of order: ${piece}`);
    at = found + piece.length;
  }
});
