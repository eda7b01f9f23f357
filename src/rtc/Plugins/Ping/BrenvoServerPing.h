#pragma once
// A debug aid: measures the time from request to reply of ICMP echo to the realtime server's address
// every 5 seconds and shows it as "Ping: N" at the top left of the screen. Nothing is measured for the
// loopback address. Attached through AddressPingExtension::PingToAddress.

#include <atomic>
#include <cstdint>
#include <future>
#include <string>

#include "engine/Object.h"

namespace Engine {
class Text;
}

namespace BrenvoRtc {

class BrenvoServerPing : public Engine::Component {
public:
    static constexpr int ReplyWaitMs = 2000;  // a request with no reply by then counts as -1

    static inline std::atomic<int32_t> Ping{0};

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // What the label shows.
    static std::string LabelText();

private:
    void Measure();
    void CheckMeasurement();

    std::future<int> request_;
    Engine::Text* label_ = nullptr;
};

struct AddressPingExtension {
    // Attaches the ping to the object "[BrenvoRtc]" once. Throws NullReferenceError "[BrenvoRtc] Not found!"
    // when that object does not exist.
    static BrenvoServerPing& PingToAddress(class BrenvoRtcConnection& connection);
};

}  // namespace BrenvoRtc
