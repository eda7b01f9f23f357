/*
 * Wires the friend and chat screens. The menu and "ChatScene" each get their own ChatManager, with
 * different lists filled in: search, requests and online friends on the menu, the player's friend
 * list in the chat scene. Buttons either show and hide panels directly or start asynchronous loads
 * on the controllers. Cards are made from named templates, and RegisterSocialScenes ties several
 * of those names to the code that attaches a card's component.
 */
#include "app/SocialScenes.h"

#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "profile/AvatarManager.h"
#include "social/ChatController.h"
#include "social/ChatFriendManager.h"
#include "social/ChatManager.h"
#include "social/FriendsController.h"
#include "social/OnlineCard.h"
#include "social/PreviousChat.h"
#include "social/ReportUserController.h"
#include "ui/AnimatorController.h"
#include "ui/FeedbackServices.h"
#include "ui/MessageBoxManager.h"
#include "ui/SmallComponents.h"

namespace Brenvo::App {

namespace {

using namespace Controllers;

void OnClick(Engine::Scene& scene, std::string_view path, std::function<void()> action) {
    scene.Get<Engine::Button>(path)->onClick.AddListener(std::move(action));
}

// The command names a panel, a parameter and a value, as in "ChatMainPanel.PreviousMessage.true".
// Without an animator controller the press has no visible effect.
void PanelCommand(const char* command) {
    if (AnimatorController::Instance) AnimatorController::Instance->SetBool(command);
}

// Prepares a message card that holds both possible bubbles. An existing manager is reused and its
// text list is emptied first, so running this twice on a card does not double the entries.
void AttachBubble(Engine::Object& card) {
    auto* manager = card.GetComponent<MessageBoxManager>();
    if (!manager) manager = card.AddComponent<MessageBoxManager>();
    Engine::Object* other = card.Find("Other");
    Engine::Object* mine = card.Find("Mine");
    // Index 0 is the other side and index 1 is the player's own. The texts below are added in the
    // same order, and the two lists line up as long as both sides contain a "Text", since a side
    // without one adds nothing.
    manager->MessageBoxes = {other, mine};
    manager->MessageBoxText.clear();
    for (Engine::Object* side : {other, mine})
        if (Engine::Object* text = side ? side->FindDeep("Text") : nullptr)
            manager->MessageBoxText.push_back(text->GetComponent<Engine::Text>());
}

void SetUpChatScene(Engine::Scene& scene) {
    AddFeedbackServices();
    Engine::Object* canvas = scene.Get("Canvas");
    // The avatar manager is shared through its Instance, so one is added just when none is present
    // yet.
    if (!AvatarManager::Instance)
        canvas->AddComponent<AvatarManager>()->Avatars = AvatarManager::DefaultAvatars();
    canvas->AddComponent<MenuSoundManager>();

    auto* chats = canvas->AddComponent<ChatController>();
    chats->PreviousMessageCard = scene.GetTemplate("PreviousMessageCard");
    chats->PreviousMessageHolder =
        scene.Get("Canvas/ChatMainPanel/PreviousMessage/PreviousScroll/PreviousMessageHolder");
    chats->SingleMessageCard = scene.GetTemplate("SingleMessageCard");
    chats->DayHeadingCard = scene.GetTemplate("DayHeading");
    const std::string page = "Canvas/ChatMainPanel/Singlechatpage/";
    chats->FinalSingleMessageHolder = scene.Get(page + "MessageScroll/FinalSingleMessageHolder");
    chats->messageScroll = scene.Get<Engine::ScrollRect>(page + "MessageScroll");
    chats->pvUsername = scene.Get<Engine::Text>(page + "Header/PvUsername");
    chats->pvAvatar = scene.Get<Engine::Image>(page + "Header/PvAvatar");
    chats->pvBackBtn = scene.Get<Engine::Button>(page + "Header/PvBackBtn");
    chats->pvSendBtn = scene.Get<Engine::Button>(page + "InputBar/SendBtn");
    chats->chatContent = scene.Get<Engine::InputField>(page + "InputBar/ChatContent");
    chats->olderBtn = scene.Get<Engine::Button>(page + "Header/OlderBtn");
    chats->olderBtn->onClick.AddListener(
        [chats] { Engine::Spawn(*chats, chats->LoadOlderMessages(), "ChatController.LoadOlderMessages"); });

    // In this scene the manager gets the fields of the player's friend list and nothing else; the
    // menu's search, request and badge fields are set in AttachMenuSocial.
    auto* friends = canvas->AddComponent<ChatManager>();
    friends->MyFriendsHolder = scene.Get("Canvas/FriendsArea/MyFriendsScroll/MyFriendsHolder");
    friends->MyFriendsCard = scene.GetTemplate("MyFriendsCard");
    friends->MyFriendsListEmptySign = scene.Get("Canvas/FriendsArea/MyFriendsListEmptySign");

    // The chat list is filled whenever it is shown.
    OnClick(scene, "Canvas/TopBar/ChatsBtn", [chats] {
        PanelCommand("ChatMainPanel.PreviousMessage.true");
        Engine::Spawn(*chats, chats->GetAllChats(), "ChatController.GetAllChats");
    });
    OnClick(scene, "Canvas/ChatMainPanel/PreviousMessage/ChatsCloseBtn",
            [] { PanelCommand("ChatMainPanel.PreviousMessage.false"); });
    OnClick(scene, "Canvas/TopBar/BackBtn", [] { Engine::Runtime::Current().LoadSceneAsync("MainScene"); });

    auto* report = canvas->AddComponent<ReportUserController>();
    const std::string card = "Canvas/ReportPanel/Card/";
    report->ReportPanel = scene.Get("Canvas/ReportPanel");
    report->reportSendBtn = scene.Get<Engine::Button>(card + "ReportSendBtn");
    report->moreDetail = scene.Get<Engine::InputField>(card + "MoreDetail");
    // Adds the reasons to `toggles` in this order, "Racist" at index 0 and "More" at index 3.
    // Reordering the names changes which index stands for which reason.
    for (const char* reason : {"Racist", "Religious", "BadBehaviour", "More"}) {
        Engine::Object* toggle = scene.Get(card + reason);
        report->toggles.push_back(toggle->GetComponent<Engine::Toggle>());
        // The new state is ignored and the object is passed on instead, so ValueChange learns
        // which toggle moved and can read the state from it.
        toggle->GetComponent<Engine::Toggle>()->onValueChanged.AddListener(
            [report, toggle](bool) { report->ValueChange(toggle); });
    }
    // Opening and closing the report page just switches the panel's object; these two buttons do
    // not go through the controller.
    Engine::Object* reportPanel = report->ReportPanel;
    OnClick(scene, page + "Header/ReportBtn", [reportPanel] { reportPanel->SetActive(true); });
    OnClick(scene, card + "ReportCloseBtn", [reportPanel] { reportPanel->SetActive(false); });
}

}  // namespace

void AttachMenuSocial(Engine::Scene& scene) {
    Engine::Object* canvas = scene.Get("Canvas");
    // Holder, card and empty sign go together for each of the three lists: search results,
    // incoming requests and all friends. The holder is found in the scene, while the card is a
    // template.
    auto* friends = canvas->AddComponent<ChatManager>();
    const std::string card = "Canvas/FriendsPanel/Card/";
    friends->FindUserHolder = scene.Get(card + "SearchScroll/FindUserHolder");
    friends->FindUserCard = scene.GetTemplate("FindUserCard");
    friends->FindUserListEmptySign = scene.Get(card + "FindUserListEmptySign");
    friends->IncomingFriendsHolder = scene.Get(card + "IncomingScroll/IncomingFriendsHolder");
    friends->IncomingFriendsCard = scene.GetTemplate("IncomingFriendsCard");
    friends->IncomingFriendsListEmptySign = scene.Get(card + "IncomingFriendsListEmptySign");
    friends->IconBadge = scene.Get("Canvas/FriendsBtn/IconBadge");
    friends->PopIconBadge = scene.Get(card + "PopIconBadge");
    friends->AllFriendsHolder = scene.Get(card + "OnlineScroll/AllFriendsHolder");
    friends->AllFriendsCard = scene.GetTemplate("AllFriendsCard");
    friends->AllFriendsListEmptySign = scene.Get(card + "AllFriendsListEmptySign");
    friends->inMenuBadge = scene.Get("Canvas/ChatBtn/Badge");

    auto* search = scene.Get<Engine::InputField>(card + "SearchInput");
    // The field itself is handed over rather than its text, so the search reads what is typed at
    // the time it runs.
    OnClick(scene, card + "SearchBtn", [friends, search] {
        Engine::Spawn(*friends, friends->SearchInUsers(search), "ChatManager.SearchInUsers");
    });
    Engine::Object* panel = scene.Get("Canvas/FriendsPanel");
    // The panel is shown first and the search cards are refreshed in the background, so opening
    // does not wait for that task.
    OnClick(scene, "Canvas/FriendsBtn", [panel, friends] {
        panel->SetActive(true);
        Engine::Spawn(*friends, friends->RefreshSearchCards(), "ChatManager.RefreshSearchCards");
    });
    OnClick(scene, card + "FriendsCloseBtn", [panel] { panel->SetActive(false); });

    auto* challenge = canvas->AddComponent<FriendsController>();
    challenge->panel = scene.Get("Canvas/ChallengePanel");
    challenge->onlineFriendHolder =
        scene.Get("Canvas/ChallengePanel/Card/OnlineFriendScroll/OnlineFriendHolder");
    challenge->onlineFriendCard = scene.GetTemplate("OnlineFriendCard");
    challenge->notHaveFriendObj = scene.Get("Canvas/ChallengePanel/Card/NotHaveFriend");
    // Opening goes through the controller so that it can act on the list, while the close button
    // just hides the panel.
    OnClick(scene, card + "ChallengeListBtn", [challenge] { challenge->OpenFriendList(); });
    Engine::Object* challengePanel = challenge->panel;
    OnClick(scene, "Canvas/ChallengePanel/Card/ChallengeCloseBtn",
            [challengePanel] { challengePanel->SetActive(false); });
}

// Each set-up is keyed by template name, and the name must equal the one passed to GetTemplate
// above. A misspelt key would leave the cards without their component.
void RegisterSocialScenes() {
    Engine::Runtime::RegisterScene("ChatScene", SetUpChatScene);
    Engine::Template::RegisterSetup("SingleMessageCard", AttachBubble);
    Engine::Template::RegisterSetup("MyFriendsCard",
                                    [](Engine::Object& o) { ChatFriendManager::AttachTo(o); });
    Engine::Template::RegisterSetup("PreviousMessageCard",
                                    [](Engine::Object& o) { PreviousChat::AttachTo(o); });
    Engine::Template::RegisterSetup("OnlineFriendCard", [](Engine::Object& o) { OnlineCard::AttachTo(o); });
}

}  // namespace Brenvo::App
