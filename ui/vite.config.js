import { defineConfig } from 'vite';

// The program embeds exactly the three files this build writes (document, one
// script module, one stylesheet), so nothing else may land in dist: no public
// folder, no manifest, no preload helper.
export default defineConfig({
  root: '.',
  publicDir: false,
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2020',
  },
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
});
