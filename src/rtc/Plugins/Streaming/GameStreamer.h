#pragma once
// The object-streaming plug-in: one per process, on the object "[BrenvoRtc]". It sends the state of the
// local observers over the connection's UDP stream and keeps remote copies of other clients' objects.
//
// The engine has no physics bodies, so rigid-body streams are not sent (an observer set to them stops
// with an error) and rigid-body datagrams are received without moving anything. The server time that
// the ticks need comes from BrenvoRtcConnection::SynchronizeServerTime.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "rtc/Plugins/Streaming/Observer.h"

namespace BrenvoRtc::Streaming {

class GameStreamer : public Engine::Component {
public:
    static inline GameStreamer* Instance = nullptr;
    static inline std::mutex InstanceKey;

    // Thread-safe. Throws NullReferenceError "BrenvoRtcConnection object not found." without a connection.
    static GameStreamer* CreateInstance();

    ~GameStreamer() override;
    void OnDestroy() override;

    void Register(const std::shared_ptr<Observer>& observer);
    const std::vector<std::shared_ptr<Observer>>& Observers() const { return _observers; }

    void OnDatagram(const std::vector<uint8_t>& bytes);
    void OnSubscriberLeave(const std::string& id, const std::string& channel);

private:
    void Setup();
    void Tick(const std::shared_ptr<Observer>& observer);
    void Detach();

    std::vector<std::shared_ptr<Observer>> _observers;
    uint64_t onData_ = 0, onLeave_ = 0;
};

}  // namespace BrenvoRtc::Streaming
