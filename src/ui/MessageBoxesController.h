#pragma once
// Modal message boxes (yes/no, single button, single button with a mood icon) and short timed
// notifications. It only presents: callers choose the text, the duration, the colour and the actions.
//
// Templates (assets/templates/): "NotifCard" (children "Icon" Image, "Text" Text), "MessageBoxYesNo"
// ("Text", "NoBtn", "YesBtn"), "MessageBoxSingle" ("Text", "YesBtn"), "MessageBoxCustom" ("Text",
// "YesBtn", "Icon"). Boxes and cards go under the object tagged "Canvas"; they are hidden, never
// destroyed, and go with their scene.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "ui/FeedbackEnums.h"

namespace Engine {
class Template;
}

namespace Brenvo::Controllers {

class NotifCard;

class MessageBoxesController : public Engine::Component {
public:
    enum class BoxMode : int { happy = 0, sad = 1, shock = 2, tired = 3 };
    static const char* BoxModeName(BoxMode mode);

    struct EmojiInfo {
        std::string name;  // a BoxMode name
        std::string icon;  // picture
    };

    static MessageBoxesController* Instance;

    const Engine::Template* NotifObj = nullptr;
    const Engine::Template* MessageBoxPanel = nullptr;        // yes/no
    const Engine::Template* MessageBoxPanelSingle = nullptr;  // one button
    const Engine::Template* MessageBoxPanelCustom = nullptr;  // one button and a mood icon
    std::vector<EmojiInfo> AllEmojiInfo;
    std::weak_ptr<Engine::Object> PreloadInstance;
    std::weak_ptr<Engine::Object> MessageInstance;

    using Action = std::function<void()>;

    // The shared templates and the four moods' icons.
    void UseDefaultTemplates();

    void Awake() override;
    void OnDestroy() override;

    void SetMessageBox(const std::string& messageText, Action YesMethod, Action NoMethod);
    void SetMessageBoxSingle(const std::string& messageText, Action YesMethod);
    void SetMessageBoxSingle(const std::string& messageText, int fontSize, Action YesMethod);
    void SetMessageBoxCustom(const std::string& messageText, int fontSize, BoxMode mode, Action YesMethod);
    void SetMessageFalse();

    void PreloadNotif();
    // Shows the prepared card and hides it after `time` seconds. Null when the card no longer exists.
    NotifCard* SendNotif(const std::string& notifMsg, float time, Enums::NotifColor color);

private:
    Engine::Object* OpenBox(const Engine::Template* tmpl, const std::string& text, int fontSize);
};

}  // namespace Brenvo::Controllers
