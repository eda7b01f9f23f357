#pragma once
// The object-streaming plug-in: one per process, on the object "[BrenvoRtc]". It sends the state of the
// local observers over the connection's UDP stream and keeps remote copies of other clients' objects.
//
// Rigid-body streams read the local object's Rigidbody2D or Rigidbody (an observer whose object has none
// stops with an error). Remote copies get an ObserverMovement that follows the datagrams. The server time
// that the ticks need comes from BrenvoRtcConnection::SynchronizeServerTime.
//
// The relay only forwards to clients whose UDP address it has learnt from their own datagrams, so the
// streamer also sends its bare connection id once a second: a client that only watches is reached too.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "rtc/Plugins/Streaming/Observer.h"

namespace BrenvoRtc::Streaming {

class GameStreamer : public Engine::Component {
public:
    // Read from any thread; set under InstanceKey.
    static inline std::atomic<GameStreamer*> Instance{nullptr};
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
    void AnnounceToRelay();
    void Detach();
    void ForgetInstance();

    std::vector<std::shared_ptr<Observer>> _observers;
    uint64_t onData_ = 0, onLeave_ = 0;
};

}  // namespace BrenvoRtc::Streaming
