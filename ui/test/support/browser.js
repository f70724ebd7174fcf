// Launches Debian's Chromium through playwright-core: headless, no sandbox, and
// no way out to the network (every host but loopback fails at once).
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const CHROMIUM = process.env.OH_CHROMIUM || '/usr/bin/chromium';

export async function launchBrowser() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'oh-page-browser-'));
  const profile = path.join(home, 'profile');
  const context = await chromium.launchPersistentContext(profile, {
    // The browser writes its own files under HOME; keep them out of the user's.
    env: { ...process.env, HOME: home },
    executablePath: CHROMIUM,
    headless: true,
    chromiumSandbox: false,
    viewport: { width: 1280, height: 800 },
    locale: 'en-US',
    timezoneId: 'UTC',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
    ],
  });
  // Nothing but loopback is reachable here; a request elsewhere fails at once
  // instead of waiting for a time-out.
  await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// Collects console lines and page errors of one page.
export function recordConsole(page) {
  const lines = [];
  page.on('console', (msg) => lines.push({ type: msg.type(), text: msg.text() }));
  page.on('pageerror', (err) => lines.push({ type: 'pageerror', text: String(err) }));
  return lines;
}
