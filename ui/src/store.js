// The page's one state container: a state object replaced (never mutated) on
// every change, and listeners told about each change in subscription order.

export function initialState() {
  return {
    initialized: false,
    loading: true,
    currentView: 'dashboard',
    protectedPaths: [],
    integrityStatus: 'unknown',
    lastScanTime: null,
    events: [],
    eventChainValid: true,
    settings: { autoScan: true, scanInterval: 3600, notificationsEnabled: true, theme: 'dark' },
  };
}

export class Store {
  constructor(state = initialState()) {
    this.state = state;
    this.listeners = new Set();
  }

  getState() {
    return this.state;
  }

  setState(partial) {
    this.state = { ...this.state, ...partial };
    this.notify();
  }

  subscribe(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  notify() {
    for (const listener of this.listeners) listener(this.state);
  }
}
