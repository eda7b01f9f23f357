#pragma once
// The library's one I/O thread. Every socket of the library lives on it; the other threads only post to it.

#include <functional>

namespace boost::asio {
class io_context;
}

namespace BrenvoRtc::Internal {

// Started on first use; stopped and joined when the process exits.
boost::asio::io_context& IoContext();
bool OnIoThread();

// Runs `work` on the I/O thread and waits for it (at once when already there). False when the thread did
// not get to it within `waitMs`.
bool RunOnIoThread(const std::function<void()>& work, int waitMs = 2000);

}  // namespace BrenvoRtc::Internal
