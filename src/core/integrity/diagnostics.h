// Where the walk sends the lines that report a problem without stopping it
// ("Walk error: ...", "Hash error for ..."). The program writes them to standard
// error; tests collect them.
#pragma once

#include <functional>
#include <string_view>

namespace oh {

// Receives one line, without its line end.
using DiagnosticSink = std::function<void(std::string_view line)>;

// Writes the line and a line end to standard error in one write.
void write_diagnostic_to_stderr(std::string_view line);

}  // namespace oh
