/*
 * Answers the time from a replaceable source, or from the system clock while none is set.
 */
#include "campaign/UtcClock.h"

#include <chrono>

namespace Brenvo::Controllers {
namespace {
std::function<int64_t()>& Source() {
    // Built on first use, so it is ready even for calls made during static initialisation.
    static std::function<int64_t()> source;
    return source;
}
}  // namespace

int64_t UtcClock::NowMs() {
    if (Source()) return Source()();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void UtcClock::SetSource(std::function<int64_t()> source) { Source() = std::move(source); }

}  // namespace Brenvo::Controllers
