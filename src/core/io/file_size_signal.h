// The signal a write past the process's file-size limit (RLIMIT_FSIZE) raises.
//
// By default SIGXFSZ ends the process in the middle of that write: a scan's
// save would stop between a folder's record and its manifest, and the command
// would never answer. Ignored, the write fails with EFBIG ("File too large"),
// which every writer already handles as it does a full disk: the temporary
// file is removed and the file it was to replace stays as it was.
#pragma once

namespace oh {

// Sets SIGXFSZ to be ignored for the whole process; call once at start,
// before any thread is made.
void ignore_file_size_signal();

}  // namespace oh
