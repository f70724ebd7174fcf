// The process's limit on open descriptors (RLIMIT_NOFILE) and running out of
// them.
//
// The soft limit many sessions start with (1024, at times far less) is below
// what a scan of a wide or deep folder can use, and nothing is gained by
// keeping it: the hard limit is what the administrator set. So the program
// raises the soft limit to the hard one once, at start, before any thread
// opens anything. Whatever limit is in force then, the walk sizes what it
// keeps open from it (see handle_budget.h).
//
// A descriptor shortage is never a property of the file that could not be
// opened: an operation that meets one must fail as a whole rather than leave
// the file out as unreadable.
#pragma once

#include <cstddef>

#include "core/error.h"

namespace oh {

// Raises the soft RLIMIT_NOFILE to the hard limit (to the kernel's ceiling,
// fs.nr_open, when the hard limit is unlimited). Leaves the limit as it was
// when the system refuses.
void raise_open_file_limit();

// The soft RLIMIT_NOFILE in force now.
size_t open_file_limit();

// EMFILE (the process's limit) and ENFILE (the system's).
bool is_out_of_descriptors(int error_number);
// An error made by AppError::from_errno from one of those.
bool is_out_of_descriptors(const AppError& error);

}  // namespace oh
