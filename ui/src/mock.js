// Fixed sample answers for running the page without the native side. They use
// the native reply shapes, so the page reads them exactly as real replies.

const MY_APP = 'C:\\Projects\\MyApp';
const SENSITIVE = 'C:\\Config\\Sensitive';

function scanResult(pathId, path, files, durationMs) {
  return {
    path_id: pathId,
    path,
    status: 'verified',
    total_files: files,
    verified_files: files,
    modified_files: 0,
    new_files: 0,
    deleted_files: 0,
    merkle_root: null,
    scan_duration_ms: durationMs,
    errors: [],
  };
}

export function mockResponse(cmd, _args = {}, now = new Date()) {
  const nowText = now.toISOString();
  switch (cmd) {
    case 'initialize':
      return {
        state: {
          protected_paths: [
            { path: MY_APP, file_count: 156, status: 'verified' },
            { path: SENSITIVE, file_count: 23, status: 'verified' },
          ],
          integrity_status: 'verified',
          last_scan_time: nowText,
          settings: { auto_scan: true, scan_interval_minutes: 60 },
        },
      };
    case 'get_protected_paths':
      return [
        { id: '1', path: MY_APP, file_count: 156, status: 'verified', last_scan: nowText },
        { id: '2', path: SENSITIVE, file_count: 23, status: 'verified', last_scan: nowText },
      ];
    case 'scan_integrity':
      // 179 files in all, nothing changed, 2.4 s together.
      return [scanResult('1', MY_APP, 156, 2000), scanResult('2', SENSITIVE, 23, 400)];
    case 'get_events':
      return {
        events: [
          { id: '1', timestamp: nowText, event_type: 'scan_complete', message: 'Integrity scan completed', severity: 'info' },
          {
            id: '2',
            timestamp: new Date(now.getTime() - 3600000).toISOString(),
            event_type: 'path_added',
            message: `Protected path added: ${MY_APP}`,
            severity: 'info',
          },
        ],
      };
    case 'get_file_tree':
      return {
        name: 'MyApp',
        is_dir: true,
        children: [
          {
            name: 'src',
            is_dir: true,
            children: [
              { name: 'main.js', is_dir: false, status: 'verified', hash: 'a1b2c3...' },
              { name: 'utils.js', is_dir: false, status: 'verified', hash: 'd4e5f6...' },
            ],
          },
          { name: 'package.json', is_dir: false, status: 'verified', hash: 'g7h8i9...' },
        ],
      };
    default:
      return null;
  }
}
