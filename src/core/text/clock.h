// Where the current time comes from. Every time the program stores (added_at,
// last_scan, event timestamps, report times) is read through one Clock, so that
// tests can fix each of them.
#pragma once

#include "core/text/datetime.h"

namespace oh {

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() = 0;
};

// The system clock.
class SystemClock final : public Clock {
public:
    DateTime now() override { return DateTime::now(); }
};

}  // namespace oh
