/*
 * Opens message boxes and shows notification cards by cloning shared templates under the canvas.
 * Every box goes through OpenBox, which fills in the text, clears the buttons and remembers the
 * box as the latest; the calling method then attaches the button actions. Notifications take two
 * steps: PreloadNotif makes a hidden card, and SendNotif fills it, shows it and schedules its
 * hiding. Boxes and cards are remembered through weak pointers, so each use first checks that the
 * object still lives. The templates must be set before Awake for the first card to exist.
 */
#include "ui/MessageBoxesController.h"

#include <stdexcept>

#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "ui/NotifCard.h"

namespace Brenvo::Controllers {

MessageBoxesController* MessageBoxesController::Instance = nullptr;

namespace {

// Sets up every clone of the shared notification card template.
const bool notifCardSetup = [] {
    // Registered while static objects are initialised. A template without an Icon or Text child
    // still gets its NotifCard, just without that link.
    Engine::Template::RegisterSetup("NotifCard", [](Engine::Object& root) {
        auto* card = root.AddComponent<NotifCard>();
        if (Engine::Object* icon = root.FindDeep("Icon")) card->iconImg = icon->GetComponent<Engine::Image>();
        if (Engine::Object* text = root.FindDeep("Text"))
            card->notifText = text->GetComponent<Engine::Text>();
        // These names match the NotifColor values, so a new colour needs an entry here too.
        for (const char* name : {"Success", "Danger", "Error", "Info", "Account"})
            card->icons.push_back({name, std::string(name)});
    });
    return true;
}();

Engine::Object* Canvas() { return Engine::Runtime::Current().FindWithTag("Canvas"); }

// Null when the child or its Button is missing; the callers then leave that button unwired.
Engine::Button* ButtonIn(Engine::Object* box, const char* name) {
    Engine::Object* o = box->FindDeep(name);
    return o ? o->GetComponent<Engine::Button>() : nullptr;
}

// The button's action, then its own box goes: not the box opened last, which may be one that the action
// itself opened or one stacked over this box since.
std::function<void()> HideAfter(Engine::Object* box, std::function<void()> action) {
    // The listener is stored on a button inside this box, so a shared pointer would make the box
    // keep itself alive.
    std::weak_ptr<Engine::Object> own = box->shared_from_this();
    return [own, action = std::move(action)] {
        if (action) action();
        // Locked only after the action has run, since the action may have destroyed the box.
        if (auto b = own.lock(); b && !b->IsDestroyed()) b->SetActive(false);
    };
}

}  // namespace

// The names must equal those in AllEmojiInfo, because SetMessageBoxCustom finds the icon by
// comparing them.
const char* MessageBoxesController::BoxModeName(BoxMode mode) {
    switch (mode) {
        case BoxMode::happy:
            return "happy";
        case BoxMode::sad:
            return "sad";
        case BoxMode::shock:
            return "shock";
        case BoxMode::tired:
            return "tired";
    }
    return "";
}

void MessageBoxesController::UseDefaultTemplates() {
    (void)notifCardSetup;
    NotifObj = Engine::Template::Shared("NotifCard");
    MessageBoxPanel = Engine::Template::Shared("MessageBoxYesNo");
    MessageBoxPanelSingle = Engine::Template::Shared("MessageBoxSingle");
    MessageBoxPanelCustom = Engine::Template::Shared("MessageBoxCustom");
    AllEmojiInfo = {{"happy", "happy"}, {"sad", "sad"}, {"shock", "shock"}, {"tired", "tired"}};
}

void MessageBoxesController::Awake() {
    Instance = this;
    // The first card is ready before any caller's first notification.
    PreloadNotif();
}

void MessageBoxesController::OnDestroy() {
    // If another controller woke before this one was destroyed, Instance already points to it and
    // must stay.
    if (Instance == this) Instance = nullptr;
}

// Makes a new clone on every call, so boxes can stack. Throws std::logic_error when the template
// was not set. The returned pointer is for wiring the buttons straight away.
Engine::Object* MessageBoxesController::OpenBox(const Engine::Template* tmpl, const std::string& text,
                                                int fontSize) {
    if (!tmpl) throw std::logic_error("MessageBoxesController: box template is not set");
    Engine::Object* box = Engine::Runtime::Current().Instantiate(*tmpl, Canvas());
    box->SetActive(true);
    box->rect()->Stretch();
    box->SetAsLastSibling();
    if (Engine::Object* body = box->FindDeep("Text")) {
        if (auto* t = body->GetComponent<Engine::Text>()) {
            t->text = text;
            t->rtl = true;
            // A size of 0 or less keeps the template's own; SetMessageBox passes 0.
            if (fontSize > 0) t->fontSize = fontSize;
        }
    }
    // Listeners are cleared here, before the caller adds its own, so a tap runs just the action
    // given for this box.
    for (auto* button : box->GetComponentsInChildren<Engine::Button>(true))
        button->onClick.RemoveAllListeners();
    MessageInstance = box->shared_from_this();
    return box;
}

// Yes runs its action and then hides this box. No only runs `NoMethod`, which has to close the box
// itself if it should go.
void MessageBoxesController::SetMessageBox(const std::string& messageText, Action YesMethod,
                                           Action NoMethod) {
    Engine::Object* box = OpenBox(MessageBoxPanel, messageText, 0);
    if (auto* yes = ButtonIn(box, "YesBtn")) {
        yes->onClick.AddListener(HideAfter(box, YesMethod));
    }
    if (auto* no = ButtonIn(box, "NoBtn")) {
        no->onClick.AddListener([NoMethod] {
            if (NoMethod) NoMethod();
        });
    }
}

void MessageBoxesController::SetMessageBoxSingle(const std::string& messageText, Action YesMethod) {
    SetMessageBoxSingle(messageText, 0, std::move(YesMethod));
}

void MessageBoxesController::SetMessageBoxSingle(const std::string& messageText, int fontSize,
                                                 Action YesMethod) {
    Engine::Object* box = OpenBox(MessageBoxPanelSingle, messageText, fontSize);
    if (auto* yes = ButtonIn(box, "YesBtn")) {
        yes->onClick.AddListener(HideAfter(box, YesMethod));
    }
}

void MessageBoxesController::SetMessageBoxCustom(const std::string& messageText, int fontSize, BoxMode mode,
                                                 Action YesMethod) {
    Engine::Object* box = OpenBox(MessageBoxPanelCustom, messageText, fontSize);
    const std::string moodName = BoxModeName(mode);
    if (Engine::Object* icon = box->FindDeep("Icon")) {
        if (auto* image = icon->GetComponent<Engine::Image>()) {
            // When no entry matches the mood, the template's sprite stays.
            for (const EmojiInfo& info : AllEmojiInfo)
                if (info.name == moodName) image->sprite = info.icon;
        }
    }
    if (auto* yes = ButtonIn(box, "YesBtn")) {
        yes->onClick.AddListener(HideAfter(box, YesMethod));
    }
}

// Reaches just the box opened last. With box B opened over box A this hides B, and a second call
// finds B again, so A stays open.
void MessageBoxesController::SetMessageFalse() {
    if (auto box = MessageInstance.lock(); box && !box->IsDestroyed()) box->SetActive(false);
}

// The card prepared before is not touched: it merely stops being the current one, and its own
// timer still hides it.
void MessageBoxesController::PreloadNotif() {
    if (!NotifObj) return;
    Engine::Object* canvas = Canvas();
    Engine::Object* card = Engine::Runtime::Current().Instantiate(*NotifObj, canvas);
    // Panels open right under the top bar with their titles on top, so the card lies over the top bar
    // (it takes no taps: the bar's buttons under it still work). A top bar that carries the screen's own
    // title keeps it: there the card lies along the bottom edge instead.
    Engine::Object* title = canvas ? canvas->Find("TopBar/Title") : nullptr;
    // A title that exists but is hidden, itself or through a parent, does not count, so the card
    // then goes to the top.
    const bool overTopBar = !(title && title->ActiveInHierarchy());
    Engine::RectTransform* r = card->rect();
    r->anchorMin = {0, overTopBar ? 1.0f : 0.0f};
    r->anchorMax = {1, overTopBar ? 1.0f : 0.0f};
    // With both anchors on the same edge the offsets set a height of 100: from 146 to 46 below the
    // top edge, or from 46 to 146 above the bottom one.
    r->offsetMin = {0, overTopBar ? -146.0f : 46.0f};
    r->offsetMax = {0, overTopBar ? -46.0f : 146.0f};
    r->localScale = {1, 1, 1};
    card->SetActive(false);
    PreloadInstance = card->shared_from_this();
}

// Writes on the prepared card and leaves it the current one, so another call without PreloadNotif
// replaces the text. Returns null when there is no live card; a returned card may already be
// hidden if the controller is inactive.
NotifCard* MessageBoxesController::SendNotif(const std::string& notifMsg, float time,
                                             Enums::NotifColor color) {
    std::shared_ptr<Engine::Object> card = PreloadInstance.lock();
    if (!card || card->IsDestroyed()) return nullptr;
    if (!card->activeSelf()) card->SetActive(true);
    card->SetAsLastSibling();
    auto* notif = card->GetComponent<NotifCard>();
    if (notif) notif->SetNotif(notifMsg, color);
    if (!isActiveAndEnabled()) {
        // A wait cannot run on an inactive controller: hide now and get the next card ready.
        card->SetActive(false);
        PreloadNotif();
        return notif;
    }
    std::weak_ptr<Engine::Object> weak = card;
    // The timer holds this very card, not PreloadInstance, so preparing another card meanwhile
    // does not change which one gets hidden. The weak pointer lets the card be destroyed before
    // the time is up.
    Invoke(time, [weak] {
        if (auto c = weak.lock(); c && !c->IsDestroyed()) c->SetActive(false);
    });
    return notif;
}

}  // namespace Brenvo::Controllers
