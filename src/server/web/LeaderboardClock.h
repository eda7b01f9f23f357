#pragma once
// The clock the weekly leaderboards are read by: the real one, moved by an offset that tests set to see a
// week turn without waiting for it.

#include <cstdint>

namespace BrenvoServer {

int64_t LeaderboardNow();  // Unix milliseconds
void SetLeaderboardClockOffset(int64_t ms);

}  // namespace BrenvoServer
