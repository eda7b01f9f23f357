#pragma once
// The shell's calls into the realtime connection, kept in one place so the shell's handlers read as
// plain steps.

#include <cstdint>
#include <string>

#include "engine/Task.h"

namespace Brenvo::Peers {

// Closes the realtime connection when there is one.
void CloseRealtimeConnection();

}  // namespace Brenvo::Peers
