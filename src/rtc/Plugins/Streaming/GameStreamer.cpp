/*
 * Sends the state of local objects to other clients at a fixed rate and shows the objects of those
 * clients as local copies. An Observer is configured through chained setters, and StartStream
 * registers it with the single GameStreamer, where Tick sends one datagram and schedules the next.
 * Incoming datagrams go through OnDatagram, which finds the observer by object id, creates the
 * sender's copy when needed and lets ObserverMovement move it. Both directions share the
 * _observers list, and each observer keeps its own map of copies by sender id.
 */
#include "rtc/Plugins/Streaming/GameStreamer.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Quaternion.h"
#include "engine/RectTransform.h"
#include "engine/Rigidbody.h"
#include "engine/Rigidbody2D.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "rtc/BrenvoRtcConnection.h"
#include "rtc/Errors.h"
#include "rtc/Plugins/Streaming/ObserverMovement.h"
#include "rtc/Plugins/Streaming/ObserverPacket.h"

namespace BrenvoRtc::Streaming {

namespace {

// Marks a local object that the streamer sends.
class WatchLocalObserverObject : public Engine::Component {};

// Used for the stamp a sender writes and for the receiver's own time, so the two can be subtracted
// directly.
int64_t UnixMilliseconds(BrenvoRtcConnection::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The payload of one tick, in the order the receivers read it. False when the object has no body of the
// kind a rigid-body stream needs.
bool FillPayload(const Observer& observer, ObserverPacket& packet) {
    using Engine::Vector2;
    using Engine::Vector3;
    auto& payload = packet.Payload;
    const Engine::Object& object = *observer.LocalObject;
    const Engine::RectTransform& rect = *object.rect();
    const bool flat = observer.DivisionType == DivisionType::TwoDivision;
    if (observer.StreamType == StreamType::Transform) {
        // The two transform layouts differ in order: flat objects send position, scale, rotation,
        // the others position, rotation, scale. Changing one side's order alone would break
        // reading.
        if (flat) {
            payload.emplace_back(DataType::Position, rect.anchoredPosition());
            payload.emplace_back(DataType::Scale, Vector2{rect.localScale.x, rect.localScale.y});
            payload.emplace_back(DataType::Rotation, rect.localRotation());
        } else {
            payload.emplace_back(DataType::Position, rect.localPosition());
            payload.emplace_back(DataType::Rotation, rect.localRotation());
            payload.emplace_back(DataType::Scale, rect.localScale);
        }
        return true;
    }
    if (flat) {
        // The body is looked up before anything is added, so a false return leaves the payload as
        // it was.
        const auto* body = object.GetComponent<Engine::Rigidbody2D>();
        if (!body) return false;
        payload.emplace_back(DataType::Position, body->position());
        // A flat body turns by a single angle, which is sent as a quaternion about the z axis.
        payload.emplace_back(DataType::Rotation, Engine::Quaternion::Euler(0, 0, body->rotation()));
        payload.emplace_back(DataType::Velocity, body->velocity);
        return true;
    }
    const auto* body = object.GetComponent<Engine::Rigidbody>();
    if (!body) return false;
    using C = Engine::RigidbodyConstraints;
    payload.emplace_back(DataType::Position, body->position());
    payload.emplace_back(DataType::Rotation, body->rotation());
    payload.emplace_back(DataType::Scale, rect.localScale);
    payload.emplace_back(DataType::AngularDrag, body->angularDrag);
    payload.emplace_back(DataType::Mass, body->mass);
    payload.emplace_back(DataType::Drag, body->drag);
    const std::pair<DataType, C> locks[] = {
        {DataType::LockPositionX, C::FreezePositionX}, {DataType::LockPositionY, C::FreezePositionY},
        {DataType::LockPositionZ, C::FreezePositionZ}, {DataType::LockRotationX, C::FreezeRotationX},
        {DataType::LockRotationY, C::FreezeRotationY}, {DataType::LockRotationZ, C::FreezeRotationZ},
    };
    for (const auto& [key, freeze] : locks) payload.emplace_back(key, body->constraints == freeze);
    payload.emplace_back(DataType::Velocity, body->velocity);
    return true;
}

}  // namespace

Observer& Observer::SetId(uint8_t id) {
    // Valid ids are 1 to 99. Both checks come before the assignment, so a refused id leaves the
    // former one in place.
    if (id == 0) throw std::invalid_argument("object id cant be zero.");
    if (id >= 100) throw std::invalid_argument("object id must be in 100 > m > 0");
    Id = id;
    return *this;
}

Observer& Observer::SetStreamChannel(const std::string& name) {
    // The length is counted in bytes, so a character outside ASCII takes more than one of the
    // five.
    if (name.size() != 5) throw std::invalid_argument("channel name must have 5 characters");
    StreamChannel = name;
    return *this;
}

Observer& Observer::SetLocalObject(Engine::Object* object) {
    LocalObject = object;
    return *this;
}
Observer& Observer::SetRemoteObject(const Engine::Template* remote) {
    RemoteObject = remote;
    return *this;
}
Observer& Observer::StreamByRigidbody() {
    StreamType = Streaming::StreamType::Rigidbody;
    return *this;
}
Observer& Observer::StreamByTransform() {
    StreamType = Streaming::StreamType::Transform;
    return *this;
}
Observer& Observer::Stream2D() {
    DivisionType = Streaming::DivisionType::TwoDivision;
    return *this;
}
Observer& Observer::Stream3D() {
    DivisionType = Streaming::DivisionType::ThreeDivision;
    return *this;
}
Observer& Observer::SetTickRate(uint8_t count) {
    TickRate = count;
    return *this;
}

Observer& Observer::StartStream() {
    // Catches both an unset name and one made of spaces: five spaces pass SetStreamChannel but are
    // refused here.
    if (StreamChannel.find_first_not_of(' ') == std::string::npos)
        throw std::invalid_argument("First Set Stream Channel");
    Stream = true;
    // shared_from_this needs an observer already owned by a shared_ptr, as AddObserver creates it;
    // one built on the stack would throw here.
    GameStreamer::CreateInstance()->Register(shared_from_this());
    return *this;
}

Observer& Observer::StopStream() {
    // Only lowers the flag. The observer leaves the list at its next Tick, which sees the flag and
    // schedules nothing more.
    Stream = false;
    return *this;
}

std::shared_ptr<Observer> ObserverExtension::AddObserver(BrenvoRtcConnection&, uint8_t id) {
    // Creating the streamer first makes a missing connection fail here rather than at StartStream.
    // The new observer is not registered until StartStream is called.
    GameStreamer::CreateInstance();
    auto observer = std::make_shared<Observer>();
    observer->TickRate = 20;
    observer->SetId(id);
    return observer;
}

GameStreamer* GameStreamer::CreateInstance() {
    // The usual path takes no lock: the acquire load pairs with the release store below. The
    // second look, under the lock, keeps two threads that both saw null from adding two streamers.
    if (GameStreamer* existing = Instance.load(std::memory_order_acquire)) return existing;
    std::lock_guard lock(InstanceKey);
    if (GameStreamer* existing = Instance.load(std::memory_order_relaxed)) return existing;
    auto* connection = BrenvoRtcConnection::Instance();
    if (!connection) throw NullReferenceError("BrenvoRtcConnection object not found.");
    auto* streamer = connection->gameObject()->AddComponent<GameStreamer>();
    // Stored before Setup, so a call to CreateInstance made while Setup runs gets this streamer
    // from the first read and does not reach the lock.
    Instance.store(streamer, std::memory_order_release);
    streamer->Setup();
    return streamer;
}

void GameStreamer::Setup() {
    auto* connection = BrenvoRtcConnection::Instance();
    if (!connection->IsConnectedStreamServer()) connection->ConnectToStreamProtocol();
    // The listeners capture this, so their ids are kept for Detach to remove them before the
    // streamer goes away.
    onData_ = connection->OnStreamProtocolReceivedData.AddListener(
        [this](const std::vector<uint8_t>& bytes) { OnDatagram(bytes); });
    onLeave_ = connection->OnSubscriberLeave.AddListener([this](const auto& id, const auto& channel) {
        if (id && channel) OnSubscriberLeave(*id, *channel);
    });
    // Announces at once and then every second. An attempt made before the stream is connected or
    // the id is known does nothing, and a later one takes its place.
    AnnounceToRelay();
    InvokeRepeating(1, 1, [this] { AnnounceToRelay(); });
}

void GameStreamer::AnnounceToRelay() {
    auto* connection = BrenvoRtcConnection::Instance();
    if (!connection || !connection->IsConnectedStreamServer() || !connection->Id()) return;
    const std::string& id = *connection->Id();
    try {
        // The datagram is the bare connection id, without the ObserverPacket form that Tick uses.
        connection->WriteOnStreamProtocol(std::vector<uint8_t>(id.begin(), id.end()));
    } catch (const std::exception& e) {
        // A failed send is only a warning, because the timer tries again a second later.
        Engine::Log::Warning(std::string("[GameStreamer] ") + e.what());
    }
}

void GameStreamer::Detach() {
    if (auto* connection = BrenvoRtcConnection::Instance()) {
        connection->OnStreamProtocolReceivedData.RemoveListener(onData_);
        connection->OnSubscriberLeave.RemoveListener(onLeave_);
    }
    // Detach runs from OnDestroy and again from the destructor; zeroing the ids keeps the second
    // run from naming the old listeners.
    onData_ = onLeave_ = 0;
}

void GameStreamer::ForgetInstance() {
    std::lock_guard lock(InstanceKey);
    GameStreamer* self = this;
    // Clears the pointer only while it still refers to this object, so a late destructor can't
    // wipe out a newer streamer. The exchange needs a local variable because it overwrites the
    // expected value on failure.
    Instance.compare_exchange_strong(self, nullptr);
}

GameStreamer::~GameStreamer() {
    Detach();
    ForgetInstance();
}

void GameStreamer::OnDestroy() {
    Detach();
    ForgetInstance();
}

void GameStreamer::Register(const std::shared_ptr<Observer>& observer) {
    // The marker is added once per object, even when several observers stream the same one.
    if (observer->LocalObject && !observer->LocalObject->GetComponent<WatchLocalObserverObject>())
        observer->LocalObject->AddComponent<WatchLocalObserverObject>();
    if (std::find(_observers.begin(), _observers.end(), observer) == _observers.end())
        _observers.push_back(observer);
    // The first datagram goes out after one refresh period. The captured shared_ptr keeps the
    // observer alive until the timer fires, even if the caller has let go of it.
    Invoke(static_cast<float>(observer->RefreshTime()), [this, observer] { Tick(observer); });
}

void GameStreamer::Tick(const std::shared_ptr<Observer>& observer) {
    auto* connection = BrenvoRtcConnection::Instance();
    const auto serverTime = connection ? connection->ServerTime() : std::nullopt;
    // Erasing from the list can't invalidate the observer parameter, which refers to the copy held
    // by the timer's lambda and not to the list's element.
    auto stop = [&] { std::erase(_observers, observer); };
    // The order matters: serverTime is empty when there is no connection, so connection->Id() is
    // reached only with a valid pointer.
    if (!observer->Stream || !serverTime || !connection->Id()) return stop();

    ObserverPacket packet;
    packet.StreamType = observer->StreamType;
    packet.DivisionType = observer->DivisionType;
    packet.ObjectId = observer->Id;
    packet.ChannelId = observer->StreamChannel;
    packet.ObserverId = *connection->Id();
    // An object without the needed body would fail on each tick, so the stream is switched off
    // after a single error message.
    if (!observer->LocalObject || !FillPayload(*observer, packet)) {
        Engine::Log::Error("cant find Rigidbody on " +
                           (observer->LocalObject ? observer->LocalObject->name() : std::string("?")));
        observer->Stream = false;
        return stop();
    }
    // The stamp comes last, after the fields of whichever layout was chosen, and uses server time
    // so that the receiver can compare it with its own reading of that clock.
    packet.Payload.emplace_back(DataType::TimeStamp, UnixMilliseconds(*serverTime));
    const std::string text = packet.ToString();
    try {
        // A failed send loses this tick only; the next one is scheduled all the same.
        connection->WriteOnStreamProtocol(std::vector<uint8_t>(text.begin(), text.end()));
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("[GameStreamer] ") + e.what());
    }
    Invoke(static_cast<float>(observer->RefreshTime()), [this, observer] { Tick(observer); });
}

void GameStreamer::OnDatagram(const std::vector<uint8_t>& bytes) {
    ObserverPacket packet;
    try {
        packet = ObserverPacket::Parse(std::span<const uint8_t>(bytes));
    } catch (const std::exception& e) {
        Engine::Log::Info("Error in parse stream packet");
        Engine::Log::Error(e.what());
        return;
    }
    // The object id alone selects the observer, and the first match in registration order handles
    // the datagram.
    const auto it = std::find_if(_observers.begin(), _observers.end(),
                                 [&](const auto& o) { return o->Id == packet.ObjectId; });
    if (it == _observers.end()) {
        Engine::Log::Error(std::to_string(packet.ObjectId) + " object not found.");
        return;
    }
    Observer& observer = **it;
    auto* runtime = Engine::Runtime::TryCurrent();
    // The index operator adds an empty entry for a sender not seen before. The erase below removes
    // it again, so leaving without a copy leaves no entry behind.
    std::shared_ptr<Engine::Object> copy = observer._instantiatedRemoteObject[packet.ObserverId].lock();
    // An object can be destroyed while something still holds a reference to it; such a copy counts
    // as gone and is replaced.
    if (copy && copy->IsDestroyed()) copy.reset();
    if (!copy) {
        observer._instantiatedRemoteObject.erase(packet.ObserverId);
        if (!observer.RemoteObject || !runtime) return;
        Engine::Object* made = runtime->Instantiate(*observer.RemoteObject);
        made->SetName("RemoteObserver#" + packet.ObserverId + "/" + std::to_string(packet.ObjectId));
        try {
            ObserverMovement::AttachTo(*made, packet.StreamType == StreamType::Rigidbody);
        } catch (const std::exception& e) {
            // A copy that cannot follow is not kept: the next datagram would otherwise add another.
            Engine::Log::Error(e.what());
            runtime->Destroy(made);
            return;
        }
        copy = made->shared_from_this();
        // Recorded only once the movement is attached. The map must lock the entry on each use, so
        // it does not keep the copy alive.
        observer._instantiatedRemoteObject[packet.ObserverId] = copy;
    }
    if (packet.StreamType == StreamType::Transform) {
        auto* connection = BrenvoRtcConnection::Instance();
        const auto serverTime = connection ? connection->ServerTime() : std::nullopt;
        const std::any stamp = packet.GetPayloadValue(DataType::TimeStamp);
        // The type is checked first because any_cast throws when the stamp is absent or of another
        // type. With a server time of 1500 and a stamp of 1420 the log shows 80.
        if (serverTime && stamp.type() == typeid(int64_t))
            Engine::Log::Info("timeDiff: " +
                              std::to_string(UnixMilliseconds(*serverTime) - std::any_cast<int64_t>(stamp)));
    }
    // The pace handed on is this side's refresh time for the observer; the sender's tick rate is
    // not consulted.
    if (auto* movement = copy->GetComponent<ObserverMovement>())
        movement->Follow(packet, static_cast<float>(observer.RefreshTime()));
}

void GameStreamer::OnSubscriberLeave(const std::string& id, const std::string& channel) {
    for (const auto& observer : _observers) {
        // Leaving one channel must not remove copies that the same client has in another.
        if (observer->StreamChannel != channel) continue;
        const auto copy = observer->_instantiatedRemoteObject.find(id);
        if (copy == observer->_instantiatedRemoteObject.end()) continue;
        auto* runtime = Engine::Runtime::TryCurrent();
        // The copy may already be gone, in which case there is nothing to destroy, but the entry
        // is erased either way. A client that returns gets a new copy with its next datagram.
        if (const auto live = copy->second.lock(); live && runtime) runtime->Destroy(live.get());
        observer->_instantiatedRemoteObject.erase(copy);
    }
}

}  // namespace BrenvoRtc::Streaming
