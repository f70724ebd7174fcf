/*
 * The view is copied so the line end can follow it in the one buffer passed to fwrite.
 */
#include "core/integrity/diagnostics.h"

#include <cstdio>
#include <string>

namespace oh {

void write_diagnostic_to_stderr(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace oh
