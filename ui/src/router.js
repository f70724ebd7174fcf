// Hash routing: the part of the address after "#" names the view. The window is
// passed in so the router can be driven by a stand-in outside a browser.

export const ROUTES = [
  { path: '/', view: 'dashboard' },
  { path: '/files', view: 'files' },
  { path: '/integrity', view: 'integrity' },
  { path: '/events', view: 'events' },
  { path: '/settings', view: 'settings' },
];

function hashPath(win) {
  return String(win.location.hash || '').replace(/^#/, '');
}

export class Router {
  constructor(routes = ROUTES, defaultRoute = '/', win = globalThis.window) {
    this.routes = routes;
    this.defaultRoute = defaultRoute;
    this.currentView = null;
    this.listeners = new Set();
    this.window = win;
  }

  init() {
    this.navigate(hashPath(this.window) || this.defaultRoute);
    this.window.addEventListener('hashchange', () => this.navigate(hashPath(this.window)));
  }

  navigate(path) {
    const route = this.routes.find((r) => r.path === path);
    if (route) {
      this.currentView = route.view;
      this.window.location.hash = path;
    } else {
      const fallback = this.routes.find((r) => r.path === this.defaultRoute);
      this.currentView = fallback ? fallback.view : 'dashboard';
      this.window.location.hash = this.defaultRoute;
    }
    this.notify();
  }

  getView() {
    return this.currentView;
  }

  subscribe(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  notify() {
    for (const listener of this.listeners) listener(this.currentView);
  }
}
