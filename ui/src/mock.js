// Sample answers for running the page without the native side. They have the
// native reply shapes member for member, so the page reads them exactly as it
// reads real replies; nothing here is ever shown when the bridge is present.

const MY_APP = 'C:\\Projects\\MyApp';
const SENSITIVE = 'C:\\Config\\Sensitive';
const HASH_A = 'a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90';
const HASH_B = 'd4e5f6a7b8c9d0e1f2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f801';
const HASH_C = '0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0';
const ROOT_A = '3c9f5a0b7e2d4c6f8a1b3d5e7f9a0c2e4b6d8f0a1c3e5b7d9f1a3c5e7b9d0f2a';
const ROOT_B = '7e1d3c5b9a0f2e4d6c8b0a1f3e5d7c9b1a3f5e7d9c0b2a4f6e8d0c1b3a5f7e9d';

const SETTINGS = {
  auto_scan: true,
  scan_interval_minutes: 60,
  notify_on_change: true,
  notify_on_scan_complete: true,
  exclude_patterns: ['.git', 'node_modules'],
  hash_algorithm: 'sha256',
  preserve_event_chain: true,
  max_event_history: 10000,
};

function paths(nowText) {
  return [
    {
      id: '1', path: MY_APP, added_at: nowText, last_scan: nowText, file_count: 156, status: 'verified',
      merkle_root: ROOT_A, directory_count: 12, total_size: 4718592,
    },
    {
      id: '2', path: SENSITIVE, added_at: nowText, last_scan: nowText, file_count: 23, status: 'verified',
      merkle_root: ROOT_B, directory_count: 2, total_size: 88064,
    },
  ];
}

function scanResult(record, durationMs) {
  return {
    path_id: record.id,
    path: record.path,
    status: 'verified',
    total_files: record.file_count,
    verified_files: record.file_count,
    modified_files: 0,
    new_files: 0,
    deleted_files: 0,
    merkle_root: record.merkle_root,
    scan_duration_ms: durationMs,
    errors: [],
    changed_files: [],
    changed_files_truncated: false,
  };
}

// An alert of an earlier scan, with the changed files the native side records
// in it: two modified, one new and one deleted file.
function alertData() {
  const change = (path, kind, previous, current) => ({ change: kind, current_hash: current, path, previous_hash: previous });
  return {
    changed_files: [
      change('src\\main.js', 'modified', HASH_C, HASH_A),
      change('src\\utils.js', 'modified', HASH_A, HASH_B),
      change('src\\legacy.js', 'deleted', HASH_B, null),
      change('README.md', 'new', null, HASH_C),
    ],
    changed_files_total: 4,
    changed_files_truncated: false,
    deleted_files: 1,
    modified_files: 2,
    path: MY_APP,
  };
}

function events(now) {
  const at = (hoursAgo) => new Date(now.getTime() - hoursAgo * 3600000).toISOString();
  const summary = (sequence, hoursAgo, eventType, severity, message, data = null) => ({
    id: `mock-event-${sequence}`, sequence, timestamp: at(hoursAgo), event_type: eventType, severity, message, has_signature: true, data,
  });
  return [
    summary(7, 0, 'scancompleted', 'info', 'Scan completed: 2 paths, 179 total files', { compromised: false, paths_scanned: 2 }),
    summary(6, 0, 'scanstarted', 'info', 'Integrity scan started'),
    summary(5, 2, 'scancompleted', 'warning', 'Scan completed: 2 paths, 180 total files', { compromised: true, paths_scanned: 2 }),
    summary(4, 2, 'securityalert', 'critical', `Integrity violation detected in: ${MY_APP}`, alertData()),
    summary(3, 2, 'scanstarted', 'info', 'Integrity scan started'),
    summary(2, 3, 'pathadded', 'info', `Added protected path: ${SENSITIVE}`),
    summary(1, 3, 'pathadded', 'info', `Added protected path: ${MY_APP}`),
    summary(0, 4, 'appstart', 'info', 'Application started', { version: '1.0.0' }),
  ];
}

function fileTree() {
  const file = (dir, name, hash, size) => ({
    path: `${dir}\\${name}`, name, is_dir: false, size, hash, status: 'unknown', children: [],
  });
  return {
    path: MY_APP,
    name: MY_APP,
    is_dir: true,
    size: null,
    hash: null,
    status: null,
    children: [
      {
        path: `${MY_APP}/src`, name: 'src', is_dir: true, size: null, hash: null, status: null,
        children: [file(`${MY_APP}\\src`, 'main.js', HASH_A, 2048), file(`${MY_APP}\\src`, 'utils.js', HASH_B, 1024)],
      },
      file(MY_APP, 'package.json', HASH_C, 512),
    ],
  };
}

// The facts the native side states about the sample records and chain: both
// folders verified by a scan that compared them, the chain with no finding.
function facts(records, chain) {
  const scan = chain.find((e) => e.event_type === 'scancompleted');
  return {
    folders: records.map((r) => ({
      id: r.id, path: r.path, status: r.status, status_at: r.last_scan, file_count: r.file_count, first_scan_only: false,
      baseline: 'intact', failed_scan: null, compromise: null,
    })),
    last_full_scan: scan ? { at: scan.timestamp, event_id: scan.id, status: 'verified' } : null,
    chain: { length: chain.length, recorded_finding: null, start_finding: null, verification: 'not_run', intact: true },
  };
}

export function mockResponse(cmd, args = {}, now = new Date()) {
  const nowText = now.toISOString();
  const records = paths(nowText);
  const chain = events(now);
  switch (cmd) {
    case 'initialize':
      return {
        state: {
          protected_paths: records,
          settings: { ...SETTINGS },
          integrity_status: 'verified',
          last_scan_time: nowText,
          event_chain_valid: true,
        },
        summary: {
          total_paths: 2, total_files: 179, verified_paths: 2, compromised_paths: 0, unknown_paths: 0, overall_status: 'verified',
        },
        recent_events: chain,
        facts: facts(records, chain),
      };
    case 'get_protected_paths':
      return records;
    case 'get_settings':
      return { ...SETTINGS };
    case 'scan_integrity':
      // 179 files in all, nothing changed, 2.4 s together.
      return [scanResult(records[0], 2000), scanResult(records[1], 400)];
    case 'scan_path': {
      const record = records.find((r) => r.id === args?.pathId) ?? records[0];
      return scanResult(record, 300);
    }
    case 'get_events': {
      const offset = Number(args?.offset) || 0;
      const limit = args?.limit ?? 50;
      return {
        events: chain.slice(offset, offset + limit),
        total: chain.length,
        stats: {
          total_events: chain.length,
          first_event_time: chain.at(-1).timestamp,
          last_event_time: chain[0].timestamp,
          event_counts: { AppStart: 1, PathAdded: 2, ScanStarted: 2, SecurityAlert: 1, ScanCompleted: 2 },
        },
      };
    }
    case 'verify_event_chain':
      return { valid: true, total_events: chain.length, verified_events: chain.length, first_invalid_sequence: null, errors: [] };
    case 'get_file_tree':
      return fileTree();
    case 'verify_file':
      return { path: args?.filePath ?? '', verified: true, expected_hash: HASH_A, actual_hash: HASH_A };
    default:
      return null;
  }
}
