// The text of a floating value: the shortest decimal that reads back to the same
// double, ".0" on a whole number of ordinary magnitude, exponent form outside
// 1e-5..1e16 ("1e16", "1.5e-7"). Used by the writers and by the found-value
// texts of reading failures.
#pragma once

#include <string>

namespace oh::json {

// NaN and the infinities have no JSON form; they give "null".
std::string float_text(double value);
void append_float_text(std::string& out, double value);

}  // namespace oh::json
