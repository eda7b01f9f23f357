#pragma once
// One streamed object: configured by chained setters, then started. While it streams, the streamer sends
// its state at TickRate datagrams a second; remote copies of other clients' objects are kept per sender.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "rtc/Plugins/Streaming/StreamingEnums.h"

namespace Engine {
class Object;
class Template;
}  // namespace Engine

namespace BrenvoRtc {
class BrenvoRtcConnection;
}

namespace BrenvoRtc::Streaming {

class Observer : public std::enable_shared_from_this<Observer> {
public:
    uint8_t Id = 0;
    bool Stream = false;
    std::string StreamChannel;
    Engine::Object* LocalObject = nullptr;
    const Engine::Template* RemoteObject = nullptr;
    Streaming::StreamType StreamType = Streaming::StreamType::Transform;
    Streaming::DivisionType DivisionType = Streaming::DivisionType::TwoDivision;
    uint8_t TickRate = 20;
    // Weak: a scene load may destroy a copy before its client leaves.
    std::map<std::string, std::weak_ptr<Engine::Object>> _instantiatedRemoteObject;

    double RefreshTime() const { return 1.0 / (TickRate ? TickRate : 1); }

    // Each throws std::invalid_argument for a value out of its range.
    Observer& SetId(uint8_t id);
    Observer& SetStreamChannel(const std::string& name);
    Observer& SetLocalObject(Engine::Object* object);
    Observer& SetRemoteObject(const Engine::Template* remote);
    Observer& StreamByRigidbody();
    Observer& StreamByTransform();
    Observer& Stream2D();
    Observer& Stream3D();
    Observer& SetTickRate(uint8_t count);
    // Throws std::invalid_argument "First Set Stream Channel" without a channel; registers with the streamer.
    Observer& StartStream();
    Observer& StopStream();
};

// AddObserver on the realtime connection: makes sure the streamer exists and returns a new observer.
struct ObserverExtension {
    static std::shared_ptr<Observer> AddObserver(BrenvoRtc::BrenvoRtcConnection& connection, uint8_t id);
};

}  // namespace BrenvoRtc::Streaming
