/*
 * Takes hearts from the player and brings them back over time. A lost heart lowers the count in
 * the meta store and appends a due time to an encrypted queue on the device. A step started once a
 * second reads the count and the front of that queue, then shows a countdown, gives one heart back
 * or fills the count up. Below a full count the step does nothing until AddMinute has switched
 * counting on.
 */
#include "campaign/HeartSystem.h"

#include <cmath>
#include <stdexcept>

#include "api/ApiRequests/UserApiRequests.h"
#include "campaign/MetaLists.h"
#include "campaign/UtcClock.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "settings/EncyptionPrefs.h"
#include "ui/Feedback.h"

namespace Brenvo::Controllers {

using ApiRequests::UserApiRequests;
using Library::EncyptionPrefs;

namespace {

constexpr const char* kQueueKey = "HeartInfo";
constexpr const char* kCountingKey = "CanCounting";

// Accepts the text only when std::stoi consumes all of it: "3" gives 3, while "3x" stops after one
// character and throws. A missing number and one too large for int both arrive as
// std::logic_error.
int ParseCount(const std::string& text) {
    size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::logic_error&) {
        throw std::runtime_error("the heart count is not a number");
    }
    if (used != text.size()) throw std::runtime_error("the heart count is not a number");
    return value;
}

// Follows first children two levels down, display to countdown to label, and gives null as soon as
// one is absent.
Engine::Text* CountdownText(Engine::Object* display) {
    Engine::Object* countdown = display ? display->Child(0) : nullptr;
    Engine::Object* label = countdown ? countdown->Child(0) : nullptr;
    return label ? label->GetComponent<Engine::Text>() : nullptr;
}

std::vector<Engine::Object*> HeartDisplays() {
    Engine::Runtime* rt = Engine::Runtime::TryCurrent();
    return rt ? rt->FindGameObjectsWithTag(HeartSystem::DisplayTag) : std::vector<Engine::Object*>{};
}

}  // namespace

HeartSystem::HeartSystem() = default;

// Instance may already point to a newer component, so it is cleared only while it still refers to
// this one.
HeartSystem::~HeartSystem() {
    if (Instance == this) Instance = nullptr;
}

void HeartSystem::Awake() { Instance = this; }

void HeartSystem::Start() {
    if (IsMainScene()) {
        Engine::Spawn(*this, SetHeart(), "SetHeart");
        InvokeRepeating(2, 2, [this] { Engine::Spawn(*this, SetHeart(), "SetHeart"); });
    }
    Engine::Spawn(*this, GenerateHeartTimer(), "GenerateHeartTimer");
    InvokeRepeating(1, 1, [this] { Engine::Spawn(*this, GenerateHeartTimer(), "GenerateHeartTimer"); });
}

void HeartSystem::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

bool HeartSystem::IsMainScene() const {
    Engine::Runtime* rt = Engine::Runtime::TryCurrent();
    return rt && rt->ActiveSceneName() == "MainScene";
}

Engine::Task<int> HeartSystem::GetCurrentHearts() {
    const std::optional<std::string> text = co_await UserApiRequests::GetUserMeta("HeartCount");
    if (!text) throw std::runtime_error("the heart count could not be read");
    co_return ParseCount(*text);
}

Engine::Task<bool> HeartSystem::HaveHurt() {
    const int hearts = co_await GetCurrentHearts();
    co_return hearts > 0;
}

// `count` may be negative: SubtractHeartAsync passes -1, so 5 becomes 4. The queue is shortened
// after the write, so a write that throws leaves the due times as they were.
Engine::Task<void> HeartSystem::AddHeart(int count, bool removeFromLast) {
    const int hearts = co_await GetCurrentHearts();
    co_await UserApiRequests::EditMetaData("HeartCount", std::to_string(hearts + count));
    if (removeFromLast) RemoveFromLastQueue();
}

void HeartSystem::SubtractHeart() {
    Feedback::Notify(HeartTakenNotice, 3, Enums::NotifColor::Info);
    // Not tied to this component, unlike the tasks in Start, so the queueing can outlast the
    // scene.
    Engine::Spawn(SubtractHeartAsync(), "SubtractHeart");
}

Engine::Task<void> HeartSystem::SubtractHeartAsync() {
    // Copied now: the refill is queued even when this component goes with its scene meanwhile.
    const float minutes = eachHeartTime;
    // A write that throws ends the task here, and no refill is queued for it.
    co_await AddHeart(-1, false);
    co_await Engine::Delay(1000);
    AddMinute(minutes);
}

void HeartSystem::AddMinute() { AddMinute(eachHeartTime); }

// A due time builds on the last one queued, so hearts return one after another. At 10 minutes the
// step is 600000 ms: from an empty queue, losses at T and T + 60000 fall due at T + 600000 and T +
// 1200000.
void HeartSystem::AddMinute(float minutesPerHeart) {
    std::vector<int64_t> queue = ReadQueue();
    const int64_t step = std::llround(static_cast<double>(minutesPerHeart) * 60000.0);
    const int64_t due = (queue.empty() ? UtcClock::NowMs() : queue.back()) + step;
    queue.push_back(due);
    WriteQueue(queue);
    EncyptionPrefs::SetEncryptedData(kCountingKey, std::string("true"));
    Engine::Log::Info("in add minute : " + EncyptionPrefs::GetEncryptedData(kCountingKey).value_or(""));
    Engine::Log::Info("Heart Subtracted and Set Counting to true");
}

void HeartSystem::HideCountdowns() {
    for (Engine::Object* display : HeartDisplays())
        if (Engine::Object* countdown = display->Child(0)) countdown->SetActive(false);
}

// The flag goes off last. If the count cannot be written, the queue is already empty but counting
// stays on, so the next main scene step finds no due time and tries the reset again.
Engine::Task<void> HeartSystem::ResetChanceSettings() {
    WriteQueue({});
    HideCountdowns();
    co_await UserApiRequests::EditMetaData("HeartCount", std::to_string(FullHearts));
    EncyptionPrefs::SetEncryptedData(kCountingKey, std::string("false"));
}

Engine::Task<void> HeartSystem::GenerateHeartTimer() {
    // A step still waiting for the service is not overlapped: two steps reading the same due time
    // would both bring a heart back for it.
    if (stepRunning_) co_return;
    stepRunning_ = true;
    // Lowers the flag on every way out, exceptions included; otherwise one failed read would block
    // the later steps. The flag lives in the component, which may be gone by then, hence the life
    // token.
    struct Clear {
        std::weak_ptr<void> alive;
        bool* flag;
        ~Clear() {
            if (!alive.expired()) *flag = false;
        }
    } clear{lifeToken(), &stepRunning_};

    const int hearts = co_await GetCurrentHearts();
    if (hearts > FullHearts - 1) {
        if (hearts == FullHearts) {
            // Already full: end the counting here without writing "5" again. That write, made every
            // second, would undo a heart lost while this step waited for the service.
            WriteQueue({});
            HideCountdowns();
            EncyptionPrefs::SetEncryptedData(kCountingKey, std::string("false"));
        } else {
            // A count above the cap, say 7, is written back as 5.
            co_await ResetChanceSettings();
        }
        co_await RefreshTexts(false, std::nullopt);
        co_return;
    }
    if (!CanCounting()) co_return;

    const int64_t now = UtcClock::NowMs();
    const int64_t next = GetNextTime();
    // GetNextTime answers 0 for an empty queue. Counting with nothing queued ends in a full count,
    // but only in the main scene; elsewhere the step leaves it alone.
    if (next <= 0) {
        if (!IsMainScene()) co_return;
        if (heartText && heartText->gameObject()->Child(0))
            heartText->gameObject()->Child(0)->SetActive(false);
        co_await ResetChanceSettings();
        co_await RefreshTexts(false, std::nullopt);
        co_return;
    }
    if (next - now <= 0) {
        // Fell due while nobody counted (the game was closed): full at once.
        co_await ResetChanceSettings();
        co_await RefreshTexts(false, std::nullopt);
        co_return;
    }
    // One second is taken off ahead, so the countdown reads zero in the step that returns the
    // heart. With 600000 ms to go, left is 599000 and the text "00 : 09 : 59".
    const int64_t left = next - now - 1000;
    const std::string text = FormatCountdown(left);
    if (IsMainScene())
        co_await RefreshTexts(heartText, false, text);
    else
        co_await RefreshTexts(true, text);
    // The last second. A step that comes late (after a slow read) may find less than a second left;
    // that is still this heart's last second.
    if (left < 1000) {
        // Reached with 1 to 1999 ms to go. The due time is removed after the count is written, so
        // a failed write leaves it queued.
        co_await AddHeart(1, false);
        RemoveFromQueue();
        co_await RefreshTexts(false, std::nullopt);
    }
}

Engine::Task<void> HeartSystem::FetchLabel(Engine::Text* label) {
    const int hearts = co_await GetCurrentHearts();
    if (!label) co_return;
    label->text = std::to_string(hearts);
}

Engine::Task<void> HeartSystem::SetHeart() { return FetchLabel(heartText); }

// Displays are looked up after the read, so the list is not one from before the wait. Outside
// timer mode the countdown label gets the count too, and its visibility stays as it was.
Engine::Task<void> HeartSystem::RefreshTexts(bool isForTimer, std::optional<std::string> timerFormat) {
    const int hearts = co_await GetCurrentHearts();
    const std::string count = std::to_string(hearts);
    for (Engine::Object* display : HeartDisplays()) {
        if (auto* own = display->GetComponent<Engine::Text>()) own->text = count;
        Engine::Text* label = CountdownText(display);
        if (isForTimer) {
            if (Engine::Object* countdown = display->Child(0)) countdown->SetActive(true);
            if (label) label->text = timerFormat.value_or("");
        } else if (label) {
            label->text = count;
        }
    }
}

// The bool is ignored here: the countdown appears when a format is given. The text goes to a Text
// on the countdown itself or, failing that, to one on its first child.
Engine::Task<void> HeartSystem::RefreshTexts(Engine::Text* text, bool,
                                             std::optional<std::string> timerFormat) {
    const int hearts = co_await GetCurrentHearts();
    if (!text) co_return;
    text->text = std::to_string(hearts);
    Engine::Object* countdown = text->gameObject()->Child(0);
    if (countdown && timerFormat) {
        countdown->SetActive(true);
        if (auto* label = countdown->GetComponent<Engine::Text>())
            label->text = *timerFormat;
        else if (auto* inner = CountdownText(text->gameObject()))
            inner->text = *timerFormat;
    }
}

// A missing key means an empty queue, but one malformed entry throws for the whole list instead of
// being dropped.
std::vector<int64_t> HeartSystem::ReadQueue() {
    const std::optional<std::string> text = EncyptionPrefs::GetEncryptedData(kQueueKey);
    if (!text) return {};
    std::vector<int64_t> queue;
    for (const std::string& entry : MetaListFromJson(*text, kQueueKey)) {
        size_t used = 0;
        int64_t ms = 0;
        try {
            ms = std::stoll(entry, &used);
        } catch (const std::logic_error&) {
            throw std::runtime_error("a heart refill time is not a number");
        }
        if (used != entry.size()) throw std::runtime_error("a heart refill time is not a number");
        queue.push_back(ms);
    }
    return queue;
}

void HeartSystem::WriteQueue(const std::vector<int64_t>& queue) {
    std::vector<std::string> entries;
    for (int64_t ms : queue) entries.push_back(std::to_string(ms));
    EncyptionPrefs::SetEncryptedData(kQueueKey, MetaListToJson(entries));
}

int64_t HeartSystem::GetNextTime() {
    const std::vector<int64_t> queue = ReadQueue();
    return queue.empty() ? 0 : queue.front();
}

void HeartSystem::RemoveFromQueue() {
    std::vector<int64_t> queue = ReadQueue();
    if (queue.empty()) return;
    queue.erase(queue.begin());
    WriteQueue(queue);
}

// Drops the newest due time, so with several queued the countdown in progress keeps its target and
// the overall wait gets one step shorter.
void HeartSystem::RemoveFromLastQueue() {
    std::vector<int64_t> queue = ReadQueue();
    if (queue.empty()) return;
    queue.pop_back();
    WriteQueue(queue);
}

bool HeartSystem::CanCounting() {
    return EncyptionPrefs::GetEncryptedData(kCountingKey).value_or("") == "true";
}

std::chrono::system_clock::time_point HeartSystem::UnixTimeStampToDateTime(int64_t milliseconds) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds));
}

std::string HeartSystem::FormatNumber(int n) { return n > 9 ? std::to_string(n) : "0" + std::to_string(n); }

// Whole days are dropped: 90000000 ms is 90000 s, which leaves 3600 s and reads "01 : 00 : 00".
// Part seconds are cut, so 1999 ms shows one second.
std::string HeartSystem::FormatCountdown(int64_t milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    const int64_t secondsOfDay = (milliseconds / 1000) % 86400;
    return FormatNumber(static_cast<int>(secondsOfDay / 3600)) + " : " +
           FormatNumber(static_cast<int>(secondsOfDay / 60 % 60)) + " : " +
           FormatNumber(static_cast<int>(secondsOfDay % 60));
}

}  // namespace Brenvo::Controllers
