#pragma once
// The wall clock of the heart timers, in Unix milliseconds (UTC). Tests replace it with one that
// follows the engine's virtual clock, so refills can be run through in game time.

#include <cstdint>
#include <functional>

namespace Brenvo::Controllers {

class UtcClock {
public:
    static int64_t NowMs();
    // Null restores the system clock.
    static void SetSource(std::function<int64_t()> source);
};

}  // namespace Brenvo::Controllers
