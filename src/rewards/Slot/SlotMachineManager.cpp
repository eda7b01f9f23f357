/*
 * Runs the slot machine from the pull to the payout, with the chance count, the countdown flag and
 * the next-chance time kept in encrypted settings. A pull spends a chance and turns the handle,
 * and halfway through the HandlePulled event starts the columns, each spinning on its own timers.
 * Once every column reports rowStopped, Update calls Evaluate, which compares the stopped symbols
 * and pays. A separate one-second tick drives the countdown and gives chances back. The count must
 * be stored before AddHour, which derives the waiting time from it.
 */
#include "rewards/Slot/SlotMachineManager.h"

#include <random>
#include <stdexcept>

#include "campaign/CoinController.h"
#include "campaign/HeartStoreSystem.h"
#include "campaign/HeartSystem.h"
#include "campaign/UtcClock.h"
#include "engine/Ads.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "rewards/Ads/AdsSystem.h"
#include "rewards/Store/StoreFeedback.h"
#include "settings/EncyptionPrefs.h"
#include "ui/AnimatorController.h"
#include "ui/Feedback.h"

namespace Brenvo::Controllers {

using Library::EncyptionPrefs;

namespace {

// Throws on a missing value and on trailing text: for "12x" stoll reads 2 of 3 characters, so the
// size check refuses it.
int64_t NextTime() {
    const std::optional<std::string> text = EncyptionPrefs::GetEncryptedData(SlotMachineManager::NextTimeKey);
    if (!text) throw std::runtime_error("NextTime is missing");
    size_t used = 0;
    const int64_t value = std::stoll(*text, &used);
    if (used != text->size()) throw std::runtime_error("NextTime is not a number: " + *text);
    return value;
}

void SetNextTime(int64_t ms) {
    EncyptionPrefs::SetEncryptedData(SlotMachineManager::NextTimeKey, std::to_string(ms));
}

void SetChances(int chances) { EncyptionPrefs::SetEncryptedData(SlotMachineManager::ChanceKey, chances); }

// A missing flag reads as not counting, whereas a missing chance count or time throws.
bool Counting() {
    return EncyptionPrefs::GetEncryptedData(SlotMachineManager::CountingKey) ==
           std::optional<std::string>("true");
}

}  // namespace

// Returns 0 for an empty range, which is no valid index into an empty list, so callers test for
// emptiness first. The modulo brings a large hook result into range: 7 with n = 3 gives 1.
int SlotMachineManager::Draw(int n) {
    if (n <= 0) return 0;
    if (Random) return Random(n) % n;
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, n - 1)(engine);
}

SlotMachineManager::SlotMachineManager() = default;

// Clears the pointer only when it is this machine's own, so destroying an old one leaves a newer
// one registered.
SlotMachineManager::~SlotMachineManager() {
    if (instance == this) instance = nullptr;
}

void SlotMachineManager::Awake() { instance = this; }

void SlotMachineManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

int SlotMachineManager::Chances() {
    const std::optional<int> chances = EncyptionPrefs::GetEncryptedDataInt(ChanceKey);
    if (!chances) throw std::runtime_error("SlotChance is missing");
    return *chances;
}

void SlotMachineManager::Start() {
    Engine::Platform::SetRunInBackground(true);
    UpdateSlotChance();
    // GenerateSlotTimer throws on missing or malformed settings; catching here logs that on each
    // tick and keeps the exception out of the timer.
    InvokeRepeating(0, 1, [this] {
        try {
            GenerateSlotTimer();
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("[SlotMachineManager.GenerateSlotTimer] ") + e.what());
        }
    });
}

bool SlotMachineManager::AllStopped() const {
    for (const SlotColumn* row : rows)
        if (!row->rowStopped) return false;
    return true;
}

void SlotMachineManager::Boom(Engine::Object* go) {
    (void)go;
    if (!AllStopped() || Chances() < 1) return;
    if (BoomBtn) BoomBtn->interactable = false;
    PullHandle(0);
    Feedback::Panel("SlotMachinePanel.Reward.false");
    // The first pull from a full count starts the countdown: 2 is stored first, so AddHour sets (3
    // - 2) * 2 = 2 hours. With the order swapped it would set none. Later pulls leave the running
    // time alone.
    const int chances = Chances();
    if (chances == MaxChances) {
        SetChances(MaxChances - 1);
        AddHour();
    } else {
        SetChances(chances - 1);
    }
    EncyptionPrefs::SetEncryptedData(CountingKey, std::string("true"));
    UpdateSlotChance();
    // Lets Evaluate pay for this pull; it clears the flag again, so one pull pays at most once.
    isStarted = true;
}

// The handle turns 0, 5 and 10 degrees a tenth of a second apart, the reels start, and it turns back.
// Timers of this component rather than a suspended task, so nothing outlives the machine.
void SlotMachineManager::PullHandle(int step) {
    static constexpr float kTurns[] = {0, 5, 10};
    if (step == 3) HandlePulled.Invoke();
    if (step >= 6) return;
    // The turns are added to the current angle: 0 + 5 + 10 forward, then the same 15 degrees back,
    // which returns the handle to where it began. Steps 3 to 5 reuse indexes 0 to 2.
    if (handle) handle->rect()->rotation += step < 3 ? kTurns[step] : -kTurns[step - 3];
    Invoke(0.1f, [this, step] { PullHandle(step + 1); });
}

void SlotMachineManager::SHowAds() {
    if (AdsSystem::instance) AdsSystem::instance->ShowVideo("slot");
}

// Static, so it also works with no machine alive. It refreshes the label alone; the buttons follow
// on the next tick of GenerateSlotTimer.
void SlotMachineManager::ResetChanceSettings() {
    EncyptionPrefs::SetEncryptedData(CountingKey, std::string("false"));
    SetChances(MaxChances);
    SetNextTime(UtcClock::NowMs());
    if (instance && instance->ChanceText) instance->ChanceText->text = std::to_string(MaxChances);
}

void SlotMachineManager::AddChance(int amount) {
    SetChances(Chances() + amount);
    UpdateSlotChance();
}

// Switches the buttons just towards the "no chances" state; switching them back is left to
// GenerateSlotTimer, which waits until the reels stand still.
void SlotMachineManager::UpdateSlotChance() {
    const int chances = Chances();
    if (chances < 1) {
        if (BoomBtn) BoomBtn->interactable = false;
        if (threeChanceBtn) threeChanceBtn->SetActive(true);
    }
    if (ChanceText) ChanceText->text = std::to_string(chances);
}

// The wait grows with the chances missing from the stored count: 2 left gives 2 hours, 0 left
// gives 6.
void SlotMachineManager::AddHour() {
    SetNextTime(UtcClock::NowMs() + (MaxChances - Chances()) * HoursPerChanceMs);
    Engine::Log::Info("set");
}

void SlotMachineManager::GenerateSlotTimer() {
    if (AllStopped()) {
        const int chances = Chances();
        if (BoomBtn) BoomBtn->interactable = chances > 0;
        if (threeChanceBtn) threeChanceBtn->SetActive(chances <= 0);
    } else if (BoomBtn) {
        BoomBtn->interactable = false;
    }
    // Returns before NextTime is read, since that would throw if no time had been stored yet.
    if (!Counting()) {
        if (TImerText) {
            TImerText->text = ReadyText;
            TImerText->rtl = true;
        }
        return;
    }
    const int64_t remaining = NextTime() - UtcClock::NowMs();
    // The moment passed without a tick catching it, for instance while the game was closed, so all
    // chances return at once. A countdown that has refilled the count ends here too: AddHour at 3
    // chances sets the time to now, and the next tick finds it past.
    if (remaining < 0) {
        ResetChanceSettings();
        UpdateSlotChance();
        return;
    }
    // The time left less a second, as hours, minutes and seconds of a day.
    const int64_t shown = std::max<int64_t>(remaining - 1000, 0) / 1000 % 86400;
    if (TImerText) {
        // A countdown reads left to right whatever the paragraph direction.
        TImerText->text = Engine::ClockText(static_cast<int>(shown));
        TImerText->rtl = false;
    }
    // Zero is shown for 0 to 1999 ms left, a window wide enough for a one-second tick to land in.
    // AddHour then moves the time, so the next tick does not grant the same chance again.
    if (shown == 0) {
        AddChance(1);
        AddHour();
    }
}

void SlotMachineManager::Update() {
    if (!AllStopped()) {
        if (prizeText) prizeText->gameObject()->SetActive(false);
        resultChecked = false;
        return;
    }
    // Keeps the symbols of the previous spin from being judged again while the handle is still
    // turning for a new pull.
    if (resultChecked) return;
    for (const SlotColumn* row : rows)
        if (row->stoppedSlot.empty()) return;  // no stop yet since the machine was made
    Evaluate();
    if (prizeText) prizeText->gameObject()->SetActive(true);
}

void SlotMachineManager::Evaluate() {
    // Set before anything else, so an early return is not repeated on every frame.
    resultChecked = true;
    if (!isStarted || rows.size() < 3) return;
    isStarted = false;
    const std::string& a = rows[0]->stoppedSlot;
    const std::string& b = rows[1]->stoppedSlot;
    const std::string& c = rows[2]->stoppedSlot;
    if (!(a == b && b == c)) {
        // A pair pays nothing either, and says so.
        if (prizeText) prizeText->text = LossText;
        return;
    }
    Feedback::PlaySound(Models::GameSounds::CasinoReward);
    // An empty reward list gives 0, which matches no payout below.
    const int prize =
        threeSetReward.empty() ? 0 : threeSetReward[Draw(static_cast<int>(threeSetReward.size()))];
    if (prize == 1000 || prize == 500) {
        if (prizeText) prizeText->text = std::to_string(prize) + " سکه اضافه دریافت کردید";
        // The amount is a parameter because a coroutine copies its parameters into its frame,
        // while captures would die with this temporary lambda. It uses no member of the machine,
        // so the payment can finish after the machine is gone.
        Engine::Spawn(
            [](int amount) -> Engine::Task<void> {
                co_await CoinController::RefreshOnlineCoinAsync(PrizeReason, amount);
                if (HeartStoreSystem::instance) HeartStoreSystem::instance->fetchCoin();
                if (CoinsChanged) CoinsChanged();
            }(prize),
            "SlotMachineManager.Prize");
    } else if (prize == 10) {
        if (prizeText) prizeText->text = "10 قلب اضافه دریافت کردید";
        Engine::Spawn(HeartSystem::AddHeart(10, true), "SlotMachineManager.Prize");
    }
    Feedback::PlaySound(Models::GameSounds::yes);
    Feedback::Panel("SlotMachinePanel.Reward.true");
    if (HeartStoreSystem::instance) HeartStoreSystem::instance->fetchCoin();
    if (auto* animators = AnimatorController::Instance)
        animators->SetAnimationFalse(4, "SlotMachinePanel", "Reward");
}

// --- SlotColumn

void SlotColumn::Start() {
    rowStopped = true;
    subscription_ = SlotMachineManager::HandlePulled.AddListener([this] { StartRotating(); });
    if (rect && !Emojis.empty())
        while (rect->ChildCount() < 5)
            AddSymbol(Emojis[SlotMachineManager::Draw(static_cast<int>(Emojis.size()))]);
}

// The event is static and outlives the column, so a listener left behind would call a destroyed
// object.
void SlotColumn::OnDestroy() { SlotMachineManager::HandlePulled.RemoveListener(subscription_); }

void SlotColumn::StartRotating() {
    // A column still spinning ignores the event; otherwise two chains of Step would run on one
    // strip.
    if (!rect || Emojis.empty() || !rowStopped) return;
    stoppedSlot.clear();
    rowStopped = false;
    Step();
}

// The object's name is the symbol itself, and Step reads the result back from it.
void SlotColumn::AddSymbol(const std::string& name) {
    Engine::Object* symbol = rect->AddChild(name).get();
    symbol->rect()->localScale = {1, 1, 1};
    symbol->rect()->SetSize({StepUnits, StepUnits});
    auto* image = symbol->AddComponent<Engine::Image>();
    image->sprite = name;
    image->preserveAspect = true;
}

void SlotColumn::Step() {
    if (leftTime > 0) {
        const std::string& symbol = Emojis[SlotMachineManager::Draw(static_cast<int>(Emojis.size()))];
        Engine::RectTransform* strip = rect->rect();
        // Both offsets move by the same amount, so the strip shifts by one symbol and keeps its
        // height.
        strip->offsetMin.y += StepUnits;
        strip->offsetMax.y += StepUnits;
        AddSymbol(symbol);
        Invoke(timeInterval, [this] {
            leftTime -= 1;
            Step();
        });
        return;
    }
    const size_t count = rect->ChildCount();
    // The result is the fourth symbol from the end: with 5 at the start and 40 added, index 41 of
    // 45, which becomes the second of the five kept below. The count test prevents an unsigned
    // wrap.
    stoppedSlot = count >= 4 ? rect->Child(count - 4)->name() : "";
    timeInterval = 0.1f;
    leftTime = StepsPerSpin;
    if (auto* machine = SlotMachineManager::instance; machine && machine->BoomBtn)
        machine->BoomBtn->interactable = SlotMachineManager::Chances() > 0;
    const std::vector<std::shared_ptr<Engine::Object>> children = rect->children();
    // Adding 5 to i, instead of subtracting it from the size, avoids an unsigned wrap on short
    // strips. Of 45 symbols, 0 to 39 go.
    for (size_t i = 0; i + 5 < children.size(); ++i) Engine::Runtime::Current().Destroy(children[i].get());
    Engine::RectTransform* strip = rect->rect();
    // The height is taken before either offset changes. The strip then returns to the top, undoing
    // the 40 * 185 = 7400 units it travelled.
    const float height = strip->offsetMax.y - strip->offsetMin.y;
    strip->offsetMax.y = 0;
    strip->offsetMin.y = -height;
    // Comes last, because Update reads stoppedSlot as soon as every column has stopped.
    rowStopped = true;
}

}  // namespace Brenvo::Controllers
