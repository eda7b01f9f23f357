/*
 * Runs one client from connection to summary. Start must come first: it loads the scene, obtains
 * the connection id and server time, places the ball and starts the stream. Each Frame then
 * advances the runtime, where PathMover drives the ball, matches the list of copies to the
 * observer's and reports when a second is up. Datagrams arrive through a listener that only notes
 * each sender's time stamp, and Report joins those stamps with the copies by connection id. The
 * errors and delays it gathers feed the medians in PrintSummary.
 */
#include "tools/streamdemo/DemoSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "engine/RectTransform.h"
#include "engine/Rigidbody.h"
#include "engine/Rigidbody2D.h"
#include "engine/Runtime.h"
#include "engine/Task.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "engine/VectorMath.h"
#include "rtc/BrenvoRtcConnection.h"
#include "rtc/Plugins/Streaming/GameStreamer.h"
#include "rtc/Plugins/Streaming/ObserverPacket.h"
#include "tools/streamdemo/DemoPath.h"

namespace StreamDemo {

namespace {

using namespace std::chrono_literals;
using BrenvoRtc::BrenvoRtcConnection;
using BrenvoRtc::Streaming::ObserverPacket;

constexpr uint8_t kObjectId = 1;

double Seconds(BrenvoRtcConnection::Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

int64_t Milliseconds(BrenvoRtcConnection::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Moves the local ball along the demo path: a transform is placed every frame; a body gets, every fixed
// step, the velocity that brings it onto the path by the end of the step.
class PathMover : public Engine::Component {
public:
    // Holds the session by reference, so the session must outlive every update of the ball.
    PathMover(const DemoSession& session, bool space) : session_(session), space_(space) {}

    // A ball with a body is left to FixedUpdate; placing its transform here as well would compete
    // with the physics.
    void Update() override {
        if (gameObject()->GetComponent<Engine::Rigidbody>() ||
            gameObject()->GetComponent<Engine::Rigidbody2D>())
            return;
        const double t = session_.PathTime(Engine::Runtime::Current().time());
        const Engine::Vector3 p = DemoPath::At(session_.Id(), t);
        if (space_) {
            rectTransform()->SetLocalPosition(p);
        } else {
            rectTransform()->SetAnchoredPosition({p.x, p.y});
        }
        rectTransform()->rotation = DemoPath::Heading(session_.Id(), t);
    }

    void FixedUpdate() override {
        const Engine::Runtime& runtime = Engine::Runtime::Current();
        const float dt = runtime.fixedDeltaTime;
        const double t = session_.PathTime(static_cast<double>(runtime.fixedStepCount()) * dt);
        const Engine::Vector3 target = DemoPath::At(session_.Id(), t);
        if (auto* body = gameObject()->GetComponent<Engine::Rigidbody>()) {
            // Dividing the remaining distance by the step gives the speed: 0.1 units away with a
            // step of 0.02 s needs 5 units a second. It starts from the body's real position, so
            // an earlier miss is corrected, not carried along.
            body->velocity = (target - body->position()) * (1 / dt);
            body->SetRotation(Engine::Quaternion::Euler(0, 0, DemoPath::Heading(session_.Id(), t)));
        } else if (auto* flat = gameObject()->GetComponent<Engine::Rigidbody2D>()) {
            flat->velocity = (Engine::Vector2{target.x, target.y} - flat->position()) * (1 / dt);
            flat->SetRotation(DemoPath::Heading(session_.Id(), t));
        }
    }

private:
    const DemoSession& session_;
    bool space_;
};

// A body the demo moves by velocity alone: no gravity, no drag.
void AddFreeBody(Engine::Object& object, bool space) {
    if (space) {
        auto* body = object.AddComponent<Engine::Rigidbody>();
        body->gravityScale = 0;
        body->angularDrag = 0;
    } else {
        auto* body = object.AddComponent<Engine::Rigidbody2D>();
        body->gravityScale = 0;
        body->angularDrag = 0;
    }
}

// Takes a copy because nth_element reorders its input. An even count gives the upper middle value,
// so 1, 2, 3, 4 yields 3, and an empty list gives zero.
template <typename T>
T Median(std::vector<T> values) {
    if (values.empty()) return T{};
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace

DemoSession::DemoSession(Engine::Runtime& runtime, DemoOptions options, std::ostream& out)
    : runtime_(runtime), options_(std::move(options)), out_(out) {}

// The listener captures this session, so it must go before the session does. The pointer is
// compared with the current instance first, since the session does not own the connection.
DemoSession::~DemoSession() {
    if (connection_ && BrenvoRtcConnection::Instance() == connection_)
        connection_->OnStreamProtocolReceivedData.RemoveListener(dataListener_);
}

void DemoSession::Start() {
    const Engine::Template* remote = nullptr;
    Engine::Runtime::RegisterScene("StreamDemo", [&](Engine::Scene& scene) {
        world_ = scene.Get("World");
        status_ = scene.Get<Engine::Text>("Status");
        remote = scene.GetTemplate("RemoteBall");
    });
    runtime_.LoadScene("StreamDemo");
    // Captured by value, because copies may be set up long after Start has returned.
    const bool body = options_.body, space = options_.space;
    Engine::Template::RegisterSetup("RemoteBall", [body, space](Engine::Object& copy) {
        if (body) AddFreeBody(copy, space);
    });

    connection_ = BrenvoRtcConnection::GetOrCreateConnection();
    connection_->address = options_.host;
    connection_->port = options_.rtcPort;
    connection_->apiPort = options_.rtcApiPort;
    connection_->streamProtocolPort = options_.udpPort;
    Engine::RunToCompletion(connection_->ConnectAsync(), 5);
    // The outcome of the connect call is not looked at; the arrival of an id is what shows that
    // the connection works.
    if (!runtime_.PumpUntil([&] { return connection_->Id().has_value(); }, 5s))
        throw std::runtime_error("the realtime server sent no connection id");
    id_ = *connection_->Id();
    if (!Engine::RunToCompletion(connection_->SynchronizeServerTime(), 5))
        throw std::runtime_error("the realtime server did not tell its time");
    const auto joined = Engine::RunToCompletion(connection_->SubscribeChannel(options_.channel), 5);
    if (joined != BrenvoRtc::Enums::ApiResponseCode::Success)
        throw std::runtime_error("the realtime server refused the channel: " +
                                 BrenvoRtc::Enums::ToString(joined));

    // The offset from game clock to server clock, taken once: at server time 1000 and game time 2
    // it is 998, so game time 5 maps to 1003. Reading ServerTime without a check relies on the
    // synchronisation above having succeeded.
    epoch_ = Seconds(*connection_->ServerTime()) - runtime_.time();
    started_ = runtime_.unscaledTime();
    nextReport_ = started_ + 1;
    Engine::Object* ball = world_->Find("Ball");
    // Start on the path, so a body's first step needs no leap.
    const Engine::Vector3 start = DemoPath::At(id_, PathTime(runtime_.time()));
    ball->rect()->SetLocalPosition(options_.space ? start : Engine::Vector3{start.x, start.y, 0});
    if (options_.body) AddFreeBody(*ball, options_.space);
    // Added only now because the mover reads id_ and epoch_ through the session.
    ball->AddComponent<PathMover>(*this, options_.space);

    dataListener_ = connection_->OnStreamProtocolReceivedData.AddListener(
        [this](const std::vector<uint8_t>& bytes) { OnDatagram(bytes); });
    // The observer is fully configured before StartStream. The tick rate is narrowed to eight
    // bits, which the command line's range of 1 to 60 fits.
    observer_ = BrenvoRtc::Streaming::ObserverExtension::AddObserver(*connection_, kObjectId);
    observer_->SetStreamChannel(options_.channel)
        .SetLocalObject(ball)
        .SetRemoteObject(remote)
        .SetTickRate(static_cast<uint8_t>(options_.tickRate));
    if (options_.body)
        observer_->StreamByRigidbody();
    else
        observer_->StreamByTransform();
    if (options_.space)
        observer_->Stream3D();
    else
        observer_->Stream2D();
    observer_->StartStream();
    out_ << "id " << id_ << " channel " << options_.channel << " stream "
         << (options_.body ? "body" : "transform") << ' ' << (options_.space ? "3D" : "2D") << std::endl;
}

void DemoSession::OnDatagram(const std::vector<uint8_t>& bytes) {
    if (options_.printDatagrams > 0) {
        --options_.printDatagrams;
        out_ << "datagram " << std::string(bytes.begin(), bytes.end()) << std::endl;
    }
    try {
        const ObserverPacket packet = ObserverPacket::Parse(std::span<const uint8_t>(bytes));
        const std::any stamp = packet.GetPayloadValue(BrenvoRtc::Streaming::DataType::TimeStamp);
        // The last datagram to arrive wins, and one without an int64_t stamp leaves the earlier
        // value in place.
        if (stamp.type() == typeid(int64_t)) stamps_[packet.ObserverId] = std::any_cast<int64_t>(stamp);
    } catch (const std::exception&) {
        // the streamer logs what it cannot read
    }
}

void DemoSession::Frame(float seconds) {
    runtime_.Frame(seconds);
    TrackCopies();
    if (runtime_.unscaledTime() >= nextReport_) {
        // Stepping from the due time, not from now, keeps reports on a one-second grid. If a
        // report due at 5 is reached at 7.5, the next two frames report as well, and then the next
        // is due at 8.
        nextReport_ += 1;
        Report();
    }
}

// Adopts new copies first, then drops those that are destroyed or no longer listed by the
// observer. Only weak pointers are kept, so tracking does not keep a copy alive.
void DemoSession::TrackCopies() {
    if (!observer_) return;
    for (const auto& [id, weak] : observer_->_instantiatedRemoteObject) {
        const auto copy = weak.lock();
        if (!copy || copies_.count(id)) continue;
        copy->SetParent(world_);  // drawn in the world's units, like the local ball
        copies_[id].object = copy;
        out_ << "copy " << id << " made" << std::endl;
    }
    for (auto it = copies_.begin(); it != copies_.end();) {
        const auto copy = it->second.object.lock();
        if (copy && !copy->IsDestroyed() && observer_->_instantiatedRemoteObject.count(it->first)) {
            ++it;
            continue;
        }
        out_ << "copy " << it->first << " removed" << std::endl;
        it = copies_.erase(it);
    }
}

void DemoSession::Report() {
    const auto serverNow = connection_ ? connection_->ServerTime() : std::nullopt;
    if (!serverNow) return;
    std::string status =
        "me " + id_ + (options_.body ? "  body " : "  transform ") + (options_.space ? "3D" : "2D") + "\n";
    for (const auto& [id, copy] : copies_) {
        const auto object = copy.object.lock();
        if (!object) continue;
        const Engine::Vector3 at = object->rect()->localPosition();
        Engine::Vector3 expected = DemoPath::At(id, Seconds(*serverNow));
        // In 2D the path's depth, up to 0.5 units, must not count as error.
        if (!options_.space) expected.z = at.z;
        const float error = Engine::Distance(at, expected);
        const auto stamp = stamps_.find(id);
        // A copy with no stamp yet is left out of both lists, so errors_ and delays_ stay the same
        // length and one count in the summary serves both.
        if (stamp == stamps_.end()) continue;
        // Both clocks are estimates of the server's, so a fresh datagram may show a small negative delay.
        const int64_t delay = Milliseconds(*serverNow) - stamp->second;
        errors_.push_back(error);
        delays_.push_back(delay);
        char line[160];
        std::snprintf(line, sizeof line, "copy %s error %.3f delay %lld ms", id.c_str(),
                      static_cast<double>(error), static_cast<long long>(delay));
        out_ << line << std::endl;
        status += std::string(line) + "\n";
    }
    if (status_) status_->text = status;
}

// Time runs from the end of the connection steps in Start, so a slow connect does not shorten the
// run.
bool DemoSession::Finished() const {
    return options_.seconds > 0 && runtime_.unscaledTime() - started_ >= options_.seconds;
}

// The count is of copy lines, not seconds: two copies over ten reports make 20. With none, the
// medians print as zero.
void DemoSession::PrintSummary() {
    char line[160];
    std::snprintf(line, sizeof line, "summary: reports %zu error %.3f delay %lld ms", errors_.size(),
                  static_cast<double>(Median(errors_)), static_cast<long long>(Median(delays_)));
    out_ << line << std::endl;
}

}  // namespace StreamDemo
