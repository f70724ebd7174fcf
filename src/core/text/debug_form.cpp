/*
 * DebugForm values are trees built by the static factories. Each node keeps a shape, and either
 * its texts or its named children. one_line and multi_line start recursive append_* walks that
 * switch on shape_. The multi-line walk carries the indentation of the line the value begins on
 * and gives each child four more spaces; atoms ignore it.
 */
#include "core/text/debug_form.h"

#include "core/text/debug_text.h"

namespace oh {
namespace {

constexpr size_t kIndentStep = 4;

// Every line the multi-line form starts begins here, with `indent` spaces.
void append_line_break(std::string& out, size_t indent) {
    out += '\n';
    out.append(indent, ' ');
}

}  // namespace

DebugForm DebugForm::atom(std::string text) {
    DebugForm form(Shape::Atom);
    form.text_ = std::move(text);
    return form;
}

DebugForm DebugForm::preformatted(std::string one_line, std::string multi_line) {
    DebugForm form(Shape::Preformatted);
    form.text_ = std::move(one_line);
    form.multi_text_ = std::move(multi_line);
    return form;
}

DebugForm DebugForm::text(std::string_view text) {
    return atom(debug_quoted(text));
}
DebugForm DebugForm::number(uint64_t value) {
    return atom(std::to_string(value));
}
DebugForm DebugForm::signed_number(int64_t value) {
    return atom(std::to_string(value));
}
DebugForm DebugForm::boolean(bool value) {
    return atom(value ? "true" : "false");
}
DebugForm DebugForm::date_time(const DateTime& time) {
    return atom(time.to_rfc3339());
}

DebugForm DebugForm::none() {
    return DebugForm(Shape::None);
}

// The content is stored as the single child with an empty name. The Some cases read
// children_.front(), which exists because of this.
DebugForm DebugForm::some(DebugForm content) {
    DebugForm form(Shape::Some);
    form.children_.emplace_back(std::string(), std::move(content));
    return form;
}

// Elements become children with empty names, so lists and records share children_.
DebugForm DebugForm::list(std::vector<DebugForm> elements) {
    DebugForm form(Shape::List);
    form.children_.reserve(elements.size());
    for (auto& element : elements) form.children_.emplace_back(std::string(), std::move(element));
    return form;
}

DebugForm DebugForm::record(std::string name, std::vector<Member> members) {
    DebugForm form(Shape::Record);
    form.text_ = std::move(name);
    form.children_ = std::move(members);
    return form;
}

std::string DebugForm::one_line() const {
    std::string out;
    append_one_line(out);
    return out;
}

std::string DebugForm::multi_line() const {
    std::string out;
    append_multi_line(out, 0);
    return out;
}

// Empty lists print "[]" through the loop. An empty record prints only its name, with no braces.
void DebugForm::append_one_line(std::string& out) const {
    switch (shape_) {
        case Shape::Atom:
        case Shape::Preformatted:
            out += text_;
            return;
        case Shape::None:
            out += "None";
            return;
        case Shape::Some:
            out += "Some(";
            children_.front().second.append_one_line(out);
            out += ')';
            return;
        case Shape::List:
            out += '[';
            for (size_t i = 0; i < children_.size(); ++i) {
                if (i != 0) out += ", ";
                children_[i].second.append_one_line(out);
            }
            out += ']';
            return;
        case Shape::Record:
            out += text_;
            if (children_.empty()) return;
            out += " { ";
            for (size_t i = 0; i < children_.size(); ++i) {
                if (i != 0) out += ", ";
                out += children_[i].first;
                out += ": ";
                children_[i].second.append_one_line(out);
            }
            out += " }";
            return;
    }
}

// `indent` is the indentation of the line this value starts on. Nested values are placed at
// `inner`, four spaces deeper.
void DebugForm::append_multi_line(std::string& out, size_t indent) const {
    const size_t inner = indent + kIndentStep;
    switch (shape_) {
        case Shape::Atom:
            out += text_;
            return;
        case Shape::Preformatted:
            // Each newline is followed by the current indent. A two-line text "A {\n}" nested at
            // indent 4 therefore prints its "}" four spaces in, and keeps its own relative layout.
            for (char c : multi_text_) {
                if (c == '\n') {
                    append_line_break(out, indent);
                } else {
                    out += c;
                }
            }
            return;
        case Shape::None:
            out += "None";
            return;
        // Multi-line Some nested at indent 0 prints "Some(", then a new line, the content at 4
        // spaces followed by a comma, and then ")" at column 0.
        case Shape::Some:
            out += "Some(";
            append_line_break(out, inner);
            children_.front().second.append_multi_line(out, inner);
            out += ',';
            append_line_break(out, indent);
            out += ')';
            return;
        case Shape::List:
            // An empty list stays on one line rather than opening a bracket pair over two lines.
            if (children_.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            for (const auto& element : children_) {
                append_line_break(out, inner);
                element.second.append_multi_line(out, inner);
                out += ',';
            }
            append_line_break(out, indent);
            out += ']';
            return;
        case Shape::Record:
            out += text_;
            // As in the one-line form, an empty record prints only its name.
            if (children_.empty()) return;
            out += " {";
            for (const auto& [name, value] : children_) {
                append_line_break(out, inner);
                out += name;
                out += ": ";
                value.append_multi_line(out, inner);
                out += ',';
            }
            append_line_break(out, indent);
            out += '}';
            return;
    }
}

}  // namespace oh
