// The built page is what the program embeds: exactly three files, the document
// naming the other two in the required order, nothing from any other origin.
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

test('the document carries its policy, script and stylesheet in order', () => {
  const keys = [...assets.keys()];
  const js = keys.find((k) => k.endsWith('.js'));
  const css = keys.find((k) => k.endsWith('.css'));
  assert.ok(html.startsWith('<!DOCTYPE html>'));
  const order = [
    '<html lang="en" class="dark">',
    '<meta charset="UTF-8"',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0"',
    `<meta http-equiv="Content-Security-Policy" content="default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data:;"`,
    '<title>Ostrivan Halvek</title>',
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

test('nothing in the built page names another origin', () => {
  // Fonts come from the system; a security tool that phones a web service at
  // every start would tell it when and from where it runs.
  for (const [key, bytes] of assets) {
    const text = bytes.toString('utf8');
    assert.doesNotMatch(text, /https?:\/\/(?!www\.w3\.org\/)/, `${key} names a web address`);
    assert.doesNotMatch(text, /@import|url\(\s*['"]?\/\//, `${key} loads a style from elsewhere`);
  }
  assert.doesNotMatch(html, /rel="preconnect"|fonts\.g/);
});
