#pragma once
// One client of the object-streaming demo: it joins a stream channel on the realtime server, moves its
// ball along the demo path and streams it (as a transform or as a physics body, in 2D or 3D), and keeps
// one remote copy per other client of the channel. Once a second it writes how far each copy trails its
// sender: the position error against where the sender's ball is now, and the delay of the newest datagram.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace Engine {
class Object;
class Runtime;
class Text;
}  // namespace Engine

namespace BrenvoRtc {
class BrenvoRtcConnection;
namespace Streaming {
class Observer;
}
}  // namespace BrenvoRtc

namespace StreamDemo {

struct DemoOptions {
    std::string host = "127.0.0.1";
    int rtcPort = 5001;
    int rtcApiPort = 5000;
    int udpPort = 5200;
    std::string channel = "demo1";
    bool body = false;   // stream the physics body instead of the transform
    bool space = false;  // 3D instead of 2D
    int tickRate = 20;
    double seconds = 0;  // 0: until stopped
    int printDatagrams = 0;
};

class DemoSession {
public:
    DemoSession(Engine::Runtime& runtime, DemoOptions options, std::ostream& out);
    ~DemoSession();

    // Loads the demo scene, connects, joins the channel and starts streaming. Throws std::runtime_error
    // with a one-line reason.
    void Start();
    // One frame of `seconds` of real time.
    void Frame(float seconds);
    bool Finished() const;
    // "summary: ..." with the medians of every report line.
    void PrintSummary();

    // The path time of this client's ball: server seconds, advanced by the game clock.
    double PathTime(double gameSeconds) const { return epoch_ + gameSeconds; }
    const std::string& Id() const { return id_; }

private:
    struct Copy {
        std::weak_ptr<Engine::Object> object;
        int64_t lastStamp = 0;
    };
    void OnDatagram(const std::vector<uint8_t>& bytes);
    void TrackCopies();
    void Report();

    Engine::Runtime& runtime_;
    DemoOptions options_;
    std::ostream& out_;
    BrenvoRtc::BrenvoRtcConnection* connection_ = nullptr;
    std::shared_ptr<BrenvoRtc::Streaming::Observer> observer_;
    Engine::Object* world_ = nullptr;
    Engine::Text* status_ = nullptr;
    std::string id_;
    double epoch_ = 0;
    double started_ = 0;
    double nextReport_ = 0;
    std::map<std::string, Copy> copies_;
    std::map<std::string, int64_t> stamps_;  // newest time stamp per sender
    std::vector<float> errors_;
    std::vector<int64_t> delays_;
    uint64_t dataListener_ = 0;
};

}  // namespace StreamDemo
