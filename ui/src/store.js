// The page's one state container: a state object replaced (never mutated) on
// every change, and listeners told about each change in subscription order.

export function initialState() {
  return {
    initialized: false,
    loading: true,
    currentView: 'dashboard',
    protectedPaths: [],
    // The facts the native side states about the folders and the chain
    // (facts.js), read again after every command; null until it answered.
    facts: null,
    integrityStatus: 'unknown',
    lastScanTime: null,
    // The failure text of the last start-up, shown with a retry until one succeeds.
    initError: null,
    // The last failed action, shown until dismissed or replaced: { text }.
    notice: null,
    // The loaded events, newest first, and the length of the whole chain once known.
    events: [],
    eventsTotal: null,
    eventFilter: 'all',
    // How many files each alert row lists, by event id, once more were asked for.
    alertFilesShown: {},
    eventSearch: '',
    // The event a way to an alert led to, marked in the Event Log, or null.
    shownEventId: null,
    // "unverified" until a verification in this page's life answers: a chain
    // nobody checked is never shown as intact.
    chainStatus: 'unverified',
    // When and with what outcome the shown verification ran: { at, atStart,
    // firstInvalidSequence, invalidEventIds }, or null before the first one.
    chainCheck: null,
    // The per-directory results of the scans run since the page started, or null.
    scanResults: null,
    // This run's last full scan reached no outcome for some directory (or none
    // at all), so the directory records alone cannot vouch for every folder.
    scanIncomplete: false,
    scanningPathIds: [],
    // The changed-files list's kind, path filter and page: { kind, name, page },
    // or null for the first page of every change.
    changesView: null,
    // The width of the changed-file paths' column in characters, once measured.
    pathChars: null,
    // The open file tree: { pathId, root, expanded, shown, loading, error }.
    fileTree: null,
    // The open "View Details": { path, index, row, loading, reply, error }, where
    // row is the change the scan found and reply the answer of verify_file.
    fileDetails: null,
    // The line beside each control that ran a command, by feedbackKey: { state, text }.
    feedback: {},
    // The exclusion patterns of the native settings, or null until known.
    excludePatterns: null,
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
