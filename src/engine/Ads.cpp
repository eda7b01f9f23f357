/*
 * Carries an ad through load, show and close. Load schedules a timer that either sets loaded_ or
 * reports a failure; Show spends loaded_, creates the panel object and lets the subclass fill it
 * through BuildPanel, which hangs Close on the button. Configuration and settings sit in one
 * process-wide AdState, while each ad owns a life_ token that goes along with its timers and is
 * checked by its button callback. The working order is Configure, Load, the loaded event, then
 * Show.
 */
#include "engine/Ads.h"

#include <cstdio>

#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"

namespace Engine {

namespace {

struct AdState {
    bool configured = false;
    std::string applicationId;
    AdSettings settings;
};

AdState& State() {
    static AdState state;
    return state;
}

const Color kDim{0.05f, 0.06f, 0.1f, 0.96f};
const Color kCard{0.16f, 0.2f, 0.32f, 1};
const Color kLight{1, 1, 1, 1};
const Color kButton{0.85f, 0.3f, 0.3f, 1};

// Zero offsets make the part fill exactly the fraction of its parent between the two anchors. The
// card, from 0.08 to 0.92 and 0.25 to 0.75, takes 84% of the width and half the height. The
// returned pointer does not own the object.
Object* AddPart(Object& parent, const char* name, Vector2 min, Vector2 max) {
    Object* o = parent.AddChild(name).get();
    o->rect()->anchorMin = min;
    o->rect()->anchorMax = max;
    o->rect()->offsetMin = {0, 0};
    o->rect()->offsetMax = {0, 0};
    return o;
}

Text* AddText(Object& parent, const char* name, Vector2 min, Vector2 max, std::string text, int size,
              bool rtl) {
    auto* t = AddPart(parent, name, min, max)->AddComponent<Text>();
    t->text = std::move(text);
    t->fontSize = size;
    t->color = kLight;
    t->rtl = rtl;
    t->bold = true;
    return t;
}

// The parts both panels share: the dimmed screen that takes every tap, the card and the close button.
Object* BuildFrame(Object& panel, const std::string& title, const char* closeName,
                   const std::function<void()>& close) {
    panel.rect()->Stretch();
    auto* dim = panel.AddComponent<Image>();
    dim->color = kDim;
    dim->raycastTarget = true;
    Object* card = AddPart(panel, "AdCard", {0.08f, 0.25f}, {0.92f, 0.75f});
    auto* cardImage = card->AddComponent<Image>();
    cardImage->color = kCard;
    cardImage->cornerRadius = 40;
    AddText(*card, "AdTitle", {0.05f, 0.8f}, {0.95f, 0.95f}, title, 52, true);
    auto* picture = AddPart(*card, "AdPicture", {0.3f, 0.38f}, {0.7f, 0.78f})->AddComponent<Image>();
    picture->sprite = "video";
    Object* button = AddPart(*card, closeName, {0.3f, 0.05f}, {0.7f, 0.17f});
    auto* buttonImage = button->AddComponent<Image>();
    buttonImage->color = kButton;
    buttonImage->cornerRadius = 30;
    button->AddComponent<Button>()->onClick.AddListener(close);
    AddText(*button, "Label", {0, 0}, {1, 1}, "بستن", 44, true);
    return card;
}

}  // namespace

void Ads::Configure(const std::string& applicationId) {
    State().configured = true;
    State().applicationId = applicationId;
    Log::Info("[Ads] configured for " + applicationId);
}

bool Ads::Configured() { return State().configured; }
const std::string& Ads::ApplicationId() { return State().applicationId; }
// Hands out the live object. Load copies it when called, but the rewarded panel reads videoSeconds
// only when it is built.
AdSettings& Ads::Settings() { return State().settings; }

void Ads::Reset() { State() = AdState{}; }

// Negative counts show as zero. 3725 gives 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "01
// : 02 : 05".
std::string ClockText(int seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02d : %02d : %02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// --- AdBase

AdBase::AdBase(std::string placementId) : placementId_(std::move(placementId)) {}

// Raises no OnAdClosed, unlike Close, and copes with there being no current runtime.
AdBase::~AdBase() {
    // The panel goes with its scene; one left up by a destroyed ad would block the screen.
    if (auto panel = panel_.lock(); panel && !panel->IsDestroyed())
        if (Runtime* rt = Runtime::TryCurrent()) rt->Destroy(panel.get());
}

void AdBase::Load() {
    if (loaded_ || loading_) return;
    loading_ = true;
    // Copied into the timer, so changes made during the delay do not affect this load.
    const AdSettings settings = Ads::Settings();
    const bool configured = Ads::Configured();
    Runtime::Current().Schedule(
        settings.loadSeconds,
        [this, settings, configured] {
            // Cleared before the events, so a failure listener can call Load again at once.
            loading_ = false;
            if (!configured || settings.failToLoad) {
                const std::string why = configured ? "no ad to show" : "the ad service is not configured";
                Log::Warning("[Ads] " + placementId_ + " failed to load: " + why);
                OnAdFailedToLoad.Invoke(why);
                return;
            }
            // Set before the event, so a listener can call Show directly.
            loaded_ = true;
            OnAdLoaded.Invoke();
        },
        life_);
}

// Both checks count: the object may be freed already, or still be held somewhere though marked
// destroyed.
bool AdBase::IsShowing() const {
    auto panel = panel_.lock();
    return panel && !panel->IsDestroyed();
}

Object* AdBase::Panel() const { return IsShowing() ? panel_.lock().get() : nullptr; }

void AdBase::Show() {
    if (!Ads::Configured()) throw AdError("the ad service is not configured");
    if (!loaded_) throw AdError("the ad " + placementId_ + " has not loaded");
    if (IsShowing()) throw AdError("the ad " + placementId_ + " is already shown");
    // The checks above throw before any state changes; from here on the ad is spent.
    loaded_ = false;
    Runtime& rt = Runtime::Current();
    Object* panel = rt.CreateObject("AdPanel");
    panel_ = panel->weak_from_this();
    BuildPanel(*panel);
    // The zero delay leaves the event to the loop's timers instead of raising it inside Show.
    rt.Schedule(
        0, [this] { OnAdShown.Invoke(); }, life_);
}

void AdBase::Close() {
    if (auto panel = panel_.lock(); panel && !panel->IsDestroyed()) Runtime::Current().Destroy(panel.get());
    // Dropped before the event, so listeners already see IsShowing() false. The event is raised
    // even if the panel was gone.
    panel_.reset();
    OnAdClosed.Invoke();
}

// --- RewardedAd

void RewardedAd::BuildPanel(Object& panel) {
    // Rounds to the nearest second for non-negative values: 2.6 becomes 3, and 0.4 becomes 0,
    // which pays at the first tick.
    secondsLeft_ = static_cast<int>(Ads::Settings().videoSeconds + 0.5);
    earned_ = false;
    // The button may outlast the ad, so the callback tests this weak copy before touching the ad.
    std::weak_ptr<int> alive = life_;
    Object* card = BuildFrame(panel, "ویدیوی جایزه دار", CloseButtonName, [this, alive] {
        if (!alive.expired()) Close();
    });
    AddText(*card, "AdNote", {0.05f, 0.28f}, {0.95f, 0.38f}, "جایزه پس از پایان ویدیو", 36, true);
    AddText(*card, CountdownName, {0.05f, 0.18f}, {0.95f, 0.28f}, ClockText(secondsLeft_), 44, false);
    // Ties the countdown to this one panel; a tick left from an earlier showing cannot shorten a
    // later one.
    std::weak_ptr<Object> shown = panel.weak_from_this();
    Runtime::Current().Schedule(
        1, [this, shown] { Tick(shown); }, life_);
}

// One step per second, each scheduling the next. Starting at 15, the fifteenth tick reaches 0 and
// pays. Closing the panel earlier ends the chain without a reward.
void RewardedAd::Tick(std::weak_ptr<Object> panel) {
    auto live = panel.lock();
    if (!live || live->IsDestroyed() || earned_) return;
    secondsLeft_ -= 1;
    if (Object* text = live->FindDeep(CountdownName))
        text->GetComponent<Text>()->text = ClockText(secondsLeft_);
    if (secondsLeft_ > 0) {
        Runtime::Current().Schedule(
            1, [this, panel] { Tick(panel); }, life_);
        return;
    }
    // Set before the listeners run, so further ticks return early. The panel stays up until it is
    // closed.
    earned_ = true;
    if (Object* note = live->FindDeep("AdNote")) note->GetComponent<Text>()->text = "جایزه شما آماده است";
    OnUserEarnedReward.Invoke();
}

// --- InterstitialAd

void InterstitialAd::BuildPanel(Object& panel) {
    // Needs no timer: the panel just waits for its button, guarded by the same life check as the
    // rewarded one.
    std::weak_ptr<int> alive = life_;
    Object* card = BuildFrame(panel, "تبلیغ", CloseButtonName, [this, alive] {
        if (!alive.expired()) Close();
    });
    AddText(*card, "AdNote", {0.05f, 0.22f}, {0.95f, 0.36f}, "برای ادامه این صفحه را ببندید", 36, true);
}

}  // namespace Engine
