// The text of a JSON number as the chain file and the event hash text both
// write it: an integer in decimal, any other number as the shortest decimal
// text that reads back to the same double (".0" on a whole number).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace oh {

// `value` must be a number.
std::string json_number_text(const nlohmann::json& value);

}  // namespace oh
