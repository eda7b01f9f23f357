#include "rtc/Plugins/Streaming/GameStreamer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "rtc/BrenvoRtcConnection.h"
#include "rtc/Errors.h"
#include "rtc/Models/Quaternion.h"
#include "rtc/Plugins/Streaming/ObserverPacket.h"

namespace BrenvoRtc::Streaming {

namespace {

// Marks a local object that the streamer sends.
class WatchLocalObserverObject : public Engine::Component {};

BrenvoRTC::Models::Quaternion AboutDepthAxis(float degrees) {
    const double half = degrees * 3.14159265358979323846 / 360.0;
    return {0, 0, static_cast<float>(std::sin(half)), static_cast<float>(std::cos(half))};
}

}  // namespace

Observer& Observer::SetId(uint8_t id) {
    if (id == 0) throw std::invalid_argument("object id cant be zero.");
    if (id >= 100) throw std::invalid_argument("object id must be in 100 > m > 0");
    Id = id;
    return *this;
}

Observer& Observer::SetStreamChannel(const std::string& name) {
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
    if (StreamChannel.find_first_not_of(' ') == std::string::npos) throw std::invalid_argument("First Set Stream Channel");
    Stream = true;
    GameStreamer::CreateInstance()->Register(shared_from_this());
    return *this;
}

Observer& Observer::StopStream() {
    Stream = false;
    return *this;
}

std::shared_ptr<Observer> ObserverExtension::AddObserver(BrenvoRtcConnection&, uint8_t id) {
    GameStreamer::CreateInstance();
    auto observer = std::make_shared<Observer>();
    observer->TickRate = 20;
    observer->SetId(id);
    return observer;
}

GameStreamer* GameStreamer::CreateInstance() {
    if (Instance) return Instance;
    std::lock_guard lock(InstanceKey);
    if (Instance) return Instance;
    auto* connection = BrenvoRtcConnection::Instance();
    if (!connection) throw NullReferenceError("BrenvoRtcConnection object not found.");
    auto* streamer = connection->gameObject()->AddComponent<GameStreamer>();
    Instance = streamer;
    streamer->Setup();
    return streamer;
}

void GameStreamer::Setup() {
    auto* connection = BrenvoRtcConnection::Instance();
    if (!connection->IsConnectedStreamServer()) connection->ConnectToStreamProtocol();
    onData_ = connection->OnStreamProtocolReceivedData.AddListener([this](const std::vector<uint8_t>& bytes) { OnDatagram(bytes); });
    onLeave_ = connection->OnSubscriberLeave.AddListener([this](const auto& id, const auto& channel) {
        if (id && channel) OnSubscriberLeave(*id, *channel);
    });
}

void GameStreamer::Detach() {
    if (auto* connection = BrenvoRtcConnection::Instance()) {
        connection->OnStreamProtocolReceivedData.RemoveListener(onData_);
        connection->OnSubscriberLeave.RemoveListener(onLeave_);
    }
    onData_ = onLeave_ = 0;
}

GameStreamer::~GameStreamer() {
    Detach();
    if (Instance == this) Instance = nullptr;
}

void GameStreamer::OnDestroy() {
    Detach();
    if (Instance == this) Instance = nullptr;
}

void GameStreamer::Register(const std::shared_ptr<Observer>& observer) {
    if (observer->LocalObject && !observer->LocalObject->GetComponent<WatchLocalObserverObject>())
        observer->LocalObject->AddComponent<WatchLocalObserverObject>();
    if (std::find(_observers.begin(), _observers.end(), observer) == _observers.end()) _observers.push_back(observer);
    Invoke(static_cast<float>(observer->RefreshTime()), [this, observer] { Tick(observer); });
}

void GameStreamer::Tick(const std::shared_ptr<Observer>& observer) {
    auto* connection = BrenvoRtcConnection::Instance();
    const auto serverTime = connection ? connection->ServerTime() : std::nullopt;
    auto stop = [&] { std::erase(_observers, observer); };
    if (!observer->Stream || !serverTime || !connection->Id()) return stop();
    if (observer->StreamType == StreamType::Rigidbody || !observer->LocalObject) {
        Engine::Log::Error("cant find Rigidbody on " + (observer->LocalObject ? observer->LocalObject->name() : std::string("?")));
        observer->Stream = false;
        return stop();
    }

    ObserverPacket packet;
    packet.StreamType = observer->StreamType;
    packet.DivisionType = observer->DivisionType;
    packet.ObjectId = observer->Id;
    packet.ChannelId = observer->StreamChannel;
    packet.ObserverId = *connection->Id();
    const Engine::RectTransform& rect = *observer->LocalObject->rect();
    const Engine::Vector2 size = rect.sizeDelta();
    const Engine::Vector2 position{rect.offsetMin.x + size.x * rect.pivot.x, rect.offsetMin.y + size.y * rect.pivot.y};
    if (observer->DivisionType == DivisionType::TwoDivision) {
        packet.Payload.emplace_back(DataType::Position, position);
        packet.Payload.emplace_back(DataType::Scale, Engine::Vector2{rect.localScale.x, rect.localScale.y});
        packet.Payload.emplace_back(DataType::Rotation, AboutDepthAxis(rect.rotation));
    } else {
        packet.Payload.emplace_back(DataType::Position, Engine::Vector3{position.x, position.y, 0});
        packet.Payload.emplace_back(DataType::Rotation, AboutDepthAxis(rect.rotation));
        packet.Payload.emplace_back(DataType::Scale, rect.localScale);
    }
    packet.Payload.emplace_back(
        DataType::TimeStamp,
        static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(serverTime->time_since_epoch()).count()));
    const std::string text = packet.ToString();
    try {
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
    const auto it = std::find_if(_observers.begin(), _observers.end(), [&](const auto& o) { return o->Id == packet.ObjectId; });
    if (it == _observers.end()) {
        Engine::Log::Error(std::to_string(packet.ObjectId) + " object not found.");
        return;
    }
    Observer& observer = **it;
    if (!observer._instantiatedRemoteObject.count(packet.ObserverId) && observer.RemoteObject) {
        if (auto* runtime = Engine::Runtime::TryCurrent()) {
            Engine::Object* copy = runtime->Instantiate(*observer.RemoteObject);
            copy->SetName("RemoteObserver#" + packet.ObserverId + "/" + std::to_string(packet.ObjectId));
            observer._instantiatedRemoteObject[packet.ObserverId] = copy;
        }
    }
    if (packet.StreamType == StreamType::Transform) {
        auto* connection = BrenvoRtcConnection::Instance();
        const auto serverTime = connection ? connection->ServerTime() : std::nullopt;
        const std::any stamp = packet.GetPayloadValue(DataType::TimeStamp);
        if (serverTime && stamp.has_value()) {
            const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(serverTime->time_since_epoch()).count();
            Engine::Log::Info("timeDiff: " + std::to_string(now - std::any_cast<int64_t>(stamp)));
        }
    }
}

void GameStreamer::OnSubscriberLeave(const std::string& id, const std::string& channel) {
    for (const auto& observer : _observers) {
        if (observer->StreamChannel != channel) continue;
        const auto copy = observer->_instantiatedRemoteObject.find(id);
        if (copy == observer->_instantiatedRemoteObject.end()) continue;
        if (auto* runtime = Engine::Runtime::TryCurrent()) runtime->Destroy(copy->second);
        observer->_instantiatedRemoteObject.erase(copy);
    }
}

}  // namespace BrenvoRtc::Streaming
