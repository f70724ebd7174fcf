// The debug forms of composite values, one-line and multi-line:
//   one-line    Name { a: 1, b: Some("x"), c: [1, 2] }
//   multi-line  Name {
//                   a: 1,
//                   b: Some(
//                       "x",
//                   ),
//                   c: [
//                       1,
//                       2,
//                   ],
//               }
// Build a DebugForm from its parts, then render it either way. Nesting adds four
// spaces per level, and every member, element and optional content of the
// multi-line form ends with a comma, the last one included.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/datetime.h"

namespace oh {

class DebugForm {
public:
    // A value written the same way in both forms (a number, a name, a date-time).
    static DebugForm atom(std::string text);
    // A value with its own one-line and multi-line texts; every line after the
    // first of `multi_line` gets the indentation of the place it is nested in.
    static DebugForm preformatted(std::string one_line, std::string multi_line);

    static DebugForm text(std::string_view text);  // the quoted debug form
    static DebugForm number(uint64_t value);
    static DebugForm signed_number(int64_t value);
    static DebugForm boolean(bool value);
    static DebugForm date_time(const DateTime& time);  // the debug form of a date-time

    static DebugForm none();
    static DebugForm some(DebugForm content);
    // None, or Some of what `convert` makes of the value.
    template <class T, class Convert>
    static DebugForm optional(const std::optional<T>& value, Convert convert) {
        return value ? some(convert(*value)) : none();
    }

    static DebugForm list(std::vector<DebugForm> elements);
    template <class T, class Convert>
    static DebugForm list_of(const std::vector<T>& values, Convert convert) {
        std::vector<DebugForm> elements;
        elements.reserve(values.size());
        for (const auto& value : values) elements.push_back(convert(value));
        return list(std::move(elements));
    }

    using Member = std::pair<std::string, DebugForm>;
    static DebugForm record(std::string name, std::vector<Member> members);

    std::string one_line() const;
    // Rendered as if it began at the start of a line with no indentation.
    std::string multi_line() const;

    // Appends the multi-line form to `out`; lines after the first are indented by `indent` spaces.
    void append_multi_line(std::string& out, size_t indent) const;
    void append_one_line(std::string& out) const;

private:
    enum class Shape { Atom, Preformatted, None, Some, List, Record };

    explicit DebugForm(Shape shape) : shape_(shape) {}

    Shape shape_;
    std::string text_;              // atom text, record name, or one-line preformatted text
    std::string multi_text_;        // multi-line preformatted text
    std::vector<Member> children_;  // members; list elements and Some content have empty names
};

}  // namespace oh
