#pragma once
// The player's account corner: on the loading screen the sign-up and login page, in the main menu the
// avatar and coins, the profile page, the user-name change, word suggestions and the one-time reward
// for visiting the game's social-media page.

#include <array>
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Button;
class Image;
class InputField;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class UserAccountPanelController : public Engine::Component {
public:
    static inline UserAccountPanelController* Instance = nullptr;

    static constexpr int UserNameChangePrice = 1000;
    static constexpr int SocialMediaReward = 50;
    // Plain stored flag: the social-media reward has been paid on this installation.
    static constexpr const char* SocialVisitKey = "socialMediaVisited";

    bool isMale = true;
    Engine::InputField* Username = nullptr;
    Engine::InputField* Password = nullptr;
    Engine::InputField* RePassword = nullptr;
    Engine::Button* RegisterLoginBtn = nullptr;
    Engine::Text* RegisterLoginLabel = nullptr;
    Engine::Image* AvatarImage = nullptr;
    std::array<std::string, 2> Avatars{"avatar0", "avatar1"};  // male, female
    Engine::Button* MaleBtn = nullptr;
    Engine::Button* WomanBtn = nullptr;
    // The chosen gender shows its own colour (male, female) with a white label; the other one stays
    // pressable in the idle colour with a label in its own colour.
    std::array<Engine::Color, 2> GenderColors{Engine::Color{0.357f, 0.553f, 0.937f, 1},
                                              Engine::Color{0.91f, 0.435f, 0.651f, 1}};
    Engine::Color GenderIdleColor{0.925f, 0.925f, 0.949f, 1};
    // The tabs: the current one is drawn in the marked colour with a white label.
    Engine::Button* ToLoginBtn = nullptr;
    Engine::Button* ToSignUpBtn = nullptr;
    Engine::Color TabMarkedColor{0.239f, 0.29f, 0.42f, 1};
    Engine::Color TabIdleColor{0.86f, 0.88f, 0.92f, 1};
    Engine::Text* ProfileUsername = nullptr;
    Engine::Text* ProfileRankText = nullptr;
    Engine::Text* ProfileCoinText = nullptr;
    Engine::Text* ProfileHeartText = nullptr;
    Engine::Image* ProfileAvatar = nullptr;
    Engine::Image* inMenuAvatar = nullptr;
    Engine::Text* coinText = nullptr;
    Engine::InputField* suggestInput = nullptr;  // cleared after a suggestion was sent

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ShowPanel();
    void ChangeToLogIn(bool isLogin);
    void IsMale(bool male);
    void CreateUser();
    Engine::Task<void> CreateUserAsync();
    void LogIn();
    Engine::Task<void> LogInAsync();
    void ShowSubmit();
    void LoadProfile();
    Engine::Task<void> GetUserInfo();
    void LoadStore();
    void LoadChat();
    void EditUsername(const std::string& newUsername);
    Engine::Task<void> EditUsernameAsync(std::string newUsername);
    void SuggestWord(const std::string& word);
    Engine::Task<void> SuggestWordAsync(std::string word);
    void VisitSocialMedia();
    void LoadScene(const std::string& name, float delayTime);
    Engine::Task<void> FetchProfileItems();

private:
    void SetSubmitAction(bool login);
    static void DestroyPersistentObjects();
};

}  // namespace Brenvo::Controllers
