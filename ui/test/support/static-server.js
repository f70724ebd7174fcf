// A loopback server for the built page: the same path lookup and the same
// content-security policy as the program's own asset protocol, so the page is
// tested under the rules it will run under.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
};

// Every file of the built folder, keyed like the embedded asset table.
export function loadAssets(distDir) {
  const assets = new Map();
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else assets.set('/' + path.relative(distDir, full).split(path.sep).join('/'), fs.readFileSync(full));
    }
  };
  walk(distDir);
  return assets;
}

export function scriptDigest(assets) {
  const key = [...assets.keys()].find((k) => k.endsWith('.js'));
  return `'sha256-${crypto.createHash('sha256').update(assets.get(key)).digest('base64')}'`;
}

export function contentSecurityPolicy(assets) {
  return [
    `default-src 'self'`,
    `script-src 'self' ${scriptDigest(assets)}`,
    `style-src 'self' 'unsafe-inline'`,
    `font-src 'self'`,
    `img-src 'self' data:`,
    `connect-src 'self'`,
  ].join('; ');
}

// Trailing "/" off, percent escapes decoded, leading "/" off, empty means the
// document; then the exact key, with ".html", with "/index.html", and finally
// the document itself.
export function resolveAsset(assets, requestPath) {
  let p = requestPath.replace(/\/$/, '');
  try {
    p = decodeURIComponent(p);
  } catch {
    // A malformed escape is looked up as it stands.
  }
  p = p.replace(/^\//, '');
  if (p === '') p = 'index.html';
  for (const key of [`/${p}`, `/${p}.html`, `/${p}/index.html`, '/index.html']) {
    if (assets.has(key)) return key;
  }
  return null;
}

// Starts the server on 127.0.0.1 with a free port. `handlers` maps a POST path
// to an async function of the parsed JSON body returning a JSON-able answer.
export async function startPageServer(distDir, handlers = {}) {
  const assets = loadAssets(distDir);
  const csp = contentSecurityPolicy(assets);
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (req.method === 'POST' && Object.hasOwn(handlers, url.pathname)) {
      const chunks = [];
      for await (const chunk of req) chunks.push(chunk);
      let answer;
      try {
        answer = await handlers[url.pathname](JSON.parse(Buffer.concat(chunks).toString('utf8') || '{}'));
      } catch (error) {
        res.writeHead(500, { 'Content-Type': 'text/plain' });
        res.end(String(error?.message ?? error));
        return;
      }
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(answer ?? null));
      return;
    }
    const key = resolveAsset(assets, url.pathname);
    const ext = path.extname(key);
    const headers = { 'Content-Type': TYPES[ext] ?? 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (ext === '.html') headers['Content-Security-Policy'] = csp;
    res.writeHead(200, headers);
    res.end(assets.get(key));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    assets,
    csp,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
