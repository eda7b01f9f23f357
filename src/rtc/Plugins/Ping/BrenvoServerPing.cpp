/*
 * Shows the last measured round trip in a label and keeps measuring in a timer loop. Start builds
 * the label and begins the loop; Measure sends one echo on another thread, and CheckMeasurement
 * polls for its result, stores it in the shared atomic Ping and schedules the next Measure. Update
 * only copies that value into the label, so no frame waits for the network.
 */
#include "rtc/Plugins/Ping/BrenvoServerPing.h"

#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "rtc/BrenvoRtcConnection.h"
#include "rtc/Errors.h"
#include "rtc/Internal/IcmpEcho.h"

namespace BrenvoRtc {

std::string BrenvoServerPing::LabelText() { return "Ping: " + std::to_string(Ping.load()); }

void BrenvoServerPing::Start() {
    // The label: font size 18, a 10 by 10 rectangle at (0, -1) from the top left corner.
    auto label = gameObject()->AddChild("PingLabel");
    auto* rect = label->rect();
    // Both anchors sit on the same corner, so the offsets count from it: x runs from 0 to 10 and y
    // from -11 to -1.
    rect->anchorMin = rect->anchorMax = {0, 1};
    rect->pivot = {0, 1};
    rect->offsetMin = {0, -11};
    rect->offsetMax = {10, -1};
    label_ = label->AddComponent<Engine::Text>();
    label_->fontSize = 18;
    label_->rtl = false;
    label_->wrap = false;
    label_->alignment = Engine::TextAlign::Left;
    label_->text = LabelText();

    auto* connection = BrenvoRtcConnection::Instance();
    if (connection && connection->address != "127.0.0.1") Invoke(1.0f, [this] { Measure(); });
}

void BrenvoServerPing::Update() {
    if (label_) label_->text = LabelText();
}

void BrenvoServerPing::OnDestroy() { label_ = nullptr; }

void BrenvoServerPing::Measure() {
    auto* connection = BrenvoRtcConnection::Instance();
    // Returning without a new Invoke ends the loop.
    if (!connection) return;
    // Replacing the future does not block here, since it is either fresh or already emptied by
    // get(); dropping an unfinished std::async future would wait for its task.
    request_ =
        std::async(std::launch::async, Internal::IcmpEchoMilliseconds, connection->address, ReplyWaitMs);
    Invoke(0.05f, [this] { CheckMeasurement(); });
}

void BrenvoServerPing::CheckMeasurement() {
    // A wait of zero only asks whether the result is there.
    if (request_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        Invoke(0.05f, [this] { CheckMeasurement(); });
        return;
    }
    Ping = request_.get();
    // The pause counts from the result, not from the request, so two measurements never overlap.
    Invoke(5.0f, [this] { Measure(); });
}

BrenvoServerPing& AddressPingExtension::PingToAddress(BrenvoRtcConnection&) {
    auto* runtime = Engine::Runtime::TryCurrent();
    Engine::Object* holder = runtime ? runtime->Find(BrenvoRtcConnection::MainObjectName) : nullptr;
    if (!holder) throw NullReferenceError("[BrenvoRtc] Not found!");
    if (auto* ping = holder->GetComponent<BrenvoServerPing>()) return *ping;
    return *holder->AddComponent<BrenvoServerPing>();
}

}  // namespace BrenvoRtc
