// A clock that tells the time it is set to, so that every stored time of a test
// is known in advance.
#pragma once

#include "core/text/clock.h"

namespace oh::testing {

class FixedClock final : public Clock {
public:
    DateTime time = DateTime::from_civil(2026, 1, 14, 10, 23, 45, 123456789);
    DateTime now() override { return time; }
};

}  // namespace oh::testing
