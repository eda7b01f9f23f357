/*
 * Runs the player's account from the sign-up and login form to the profile page, the rename, word
 * suggestions and the reward for a social media visit. One class serves two scenes, so it checks
 * the widgets that a scene may leave unset. Button handlers start a coroutine and return at once;
 * the coroutine validates, waits for the request and reports through notifications. A successful
 * sign-up or login destroys the run-long services and loads "Loading", whose set-up builds new
 * ones.
 */
#include "app/UserAccountPanelController.h"

#include "api/ApiRequests/UserApiRequests.h"
#include "api/ApiRequests/WordsApiRequests.h"
#include "api/GameConfig.h"
#include "api/Models/User.h"
#include "app/AccountTexts.h"
#include "campaign/CoinController.h"
#include "campaign/HeartSystem.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Prefs.h"
#include "engine/Runtime.h"
#include "engine/Strings.h"
#include "engine/Ui.h"
#include "profile/AvatarManager.h"
#include "settings/EncyptionPrefs.h"
#include "ui/Feedback.h"
#include "ui/MessageBoxesController.h"

namespace Brenvo::Controllers {

namespace {

using Enums::CreateUserResult;
using Enums::LoginResult;
using Enums::NotifColor;

const char* const kInvalidName = "نام کاربری انتخاب شده، صحیح نمی‌باشد";

// A field that the scene does not have reads as empty text.
std::string TextOf(const Engine::InputField* field) { return field ? field->text() : std::string(); }

// Without an avatar manager two built-in names stand in: key "1" gives "avatar1", and any other
// key, an empty one included, gives "avatar0".
std::string AvatarPicture(const std::string& key) {
    if (auto* avatars = AvatarManager::Instance) return avatars->ReturnAvatar(key);
    return key == "1" ? "avatar1" : "avatar0";
}

// The native size comes from the picture, so it is applied after the sprite has been changed.
void ShowAvatar(Engine::Image* image, const std::string& key) {
    if (!image) return;
    image->sprite = AvatarPicture(key);
    image->SetNativeSize();
}

// Meant for refusals: success is handled before this is called, and a result not listed gets the
// general system error.
std::string CreateUserMessage(CreateUserResult result) {
    switch (result) {
        case CreateUserResult::EmailExists:
            return "ایمیل تکراری است";
        case CreateUserResult::UserNameExists:
            return "چنین نام کاربری وجود دارد";
        case CreateUserResult::InvalidPhoneNumber:
            return "شماره تماس صحیح نمی‌باشد";
        case CreateUserResult::InvalidEmail:
            return "قالب ایمیل صحیح نمی‌باشد";
        case CreateUserResult::InvalidUserName:
            return "در نام کاربری فقط از حروف انگلیسی، اعداد و _استفاده شود";
        default:
            return "خطای سیستمی، مجددا تلاش کنید";
    }
}

// Any refusal not listed is shown as a wrong name or password.
std::string LoginMessage(LoginResult result) {
    switch (result) {
        case LoginResult::UserAccountIsDisable:
            return "اکانت شما فعال نمی‌باشد";
        case LoginResult::UserAccountWasBanned:
            return "اکانت شما محدود می‌باشد";
        case LoginResult::AlreadyLoggedIn:
            return "دستگاه شما قبلا لاگین شده است";
        default:
            return "نام کاربری و رمز عبور معتبر نیست ";
    }
}

void Prepare() {
    if (auto* boxes = MessageBoxesController::Instance) boxes->PreloadNotif();
}

}  // namespace

namespace {

// A choice button drawn as chosen (filled, white label) or not (idle fill, label in `accent`); both stay
// pressable, so the renderer never fades either of them.
void ShowChoice(Engine::Button* button, bool chosen, Engine::Color fill, Engine::Color idle,
                Engine::Color accent) {
    if (!button) return;
    button->interactable = true;
    if (auto* image = button->gameObject()->GetComponent<Engine::Image>())
        image->color = chosen ? fill : idle;
    // The label may sit at any depth below the button; a button without an image or a label just
    // skips that part of the colouring.
    if (Engine::Object* label = button->gameObject()->FindDeep("Label"))
        if (auto* text = label->GetComponent<Engine::Text>())
            text->color = chosen ? Engine::Color::White() : accent;
}

}  // namespace

void UserAccountPanelController::Awake() { Instance = this; }

// When another panel has already taken over Instance, the one being destroyed must not clear it,
// hence the comparison.
void UserAccountPanelController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void UserAccountPanelController::Start() {
    isMale = true;
    const std::string& scene = Engine::Runtime::Current().ActiveSceneName();
    if (scene == "Loading") SetSubmitAction(false);
    if (scene == "MainScene")
        Engine::Spawn(*this, FetchProfileItems(), "UserAccountPanelController.FetchProfileItems");
}

// Sign-up and login share one button, so the old action is removed before the new one is added;
// otherwise one press could run both. This also drops any click listener added to the button
// elsewhere.
void UserAccountPanelController::SetSubmitAction(bool login) {
    if (!RegisterLoginBtn) return;
    RegisterLoginBtn->onClick.RemoveAllListeners();
    if (login)
        RegisterLoginBtn->onClick.AddListener([this] { LogIn(); });
    else
        RegisterLoginBtn->onClick.AddListener([this] { CreateUser(); });
}

void UserAccountPanelController::ShowPanel() {
    Feedback::Panel("SignUp&SingInPage.SignUp.true");
    SetSubmitAction(false);
}

// The marked colour fills the chosen tab and colours the label of the other. With login chosen,
// ToLoginBtn is filled with a white label, and ToSignUpBtn has the idle fill with its label in the
// marked colour.
void UserAccountPanelController::ChangeToLogIn(bool isLogin) {
    SetSubmitAction(isLogin);
    if (RegisterLoginLabel) RegisterLoginLabel->text = isLogin ? "ورود" : "ثبت نام";
    ShowChoice(ToLoginBtn, isLogin, TabMarkedColor, TabIdleColor, TabMarkedColor);
    ShowChoice(ToSignUpBtn, !isLogin, TabMarkedColor, TabIdleColor, TabMarkedColor);
}

// Index 0 is male and index 1 female in both arrays, matching the keys "0" and "1" that sign-up
// stores in "MeProfile".
void UserAccountPanelController::IsMale(bool male) {
    isMale = male;
    if (AvatarImage) AvatarImage->sprite = Avatars[male ? 0 : 1];
    ShowChoice(MaleBtn, male, GenderColors[0], GenderIdleColor, GenderColors[0]);
    ShowChoice(WomanBtn, !male, GenderColors[1], GenderIdleColor, GenderColors[1]);
}

// Removes the connection probe and the root's "Loading" child but leaves the root itself. Must run
// before "Loading" is set up again, because EnsureRunServices keeps whatever is still alive. A
// path that is not found is skipped.
void UserAccountPanelController::DestroyPersistentObjects() {
    Engine::Runtime& rt = Engine::Runtime::Current();
    for (const char* path : {"[InternetConnection]", "DontDestoryObjects/Loading"})
        if (Engine::Object* o = rt.Find(path)) rt.Destroy(o);
}

void UserAccountPanelController::CreateUser() {
    Engine::Spawn(*this, CreateUserAsync(), "UserAccountPanelController.CreateUser");
}

// The checks run in order and stop at the first failure, so one message is shown at a time and
// nothing is sent until all four pass.
Engine::Task<void> UserAccountPanelController::CreateUserAsync() {
    const std::string rawName = TextOf(Username);
    const std::string userName = Account::Trim(rawName);
    const std::string password = TextOf(Password);
    if (Account::IsPersianOnly(Engine::Utf8ToUtf16(userName))) {
        Feedback::Notify(kInvalidName, 3, NotifColor::Error);
        co_return;
    }
    if (Account::Length(rawName) < 5) {
        Feedback::Notify("نام کاربری شما باید بیشتر از 5 کاراکتر باشد", 4, NotifColor::Error);
        co_return;
    }
    if (Account::Length(password) < 8) {
        Feedback::Notify("رمز عبور شما باید بیشتر از 8 کاراکتر باشد", 4, NotifColor::Error);
        co_return;
    }
    if (password != TextOf(RePassword)) {
        Feedback::Notify("رمز عبور و تکرار آن برابر نمی‌باشد ", 4,
                         NotifColor::Error);
        co_return;
    }
    // The choice is copied before the request, so pressing the other gender button while waiting
    // cannot make the stored avatar differ from the gender sent.
    const bool male = isMale;
    Models::User user(userName, password, "test-1", 1, 0,
                      male ? Enums::ServerGender::Male : Enums::ServerGender::Female);
    Feedback::Notify("لطفا منتظر بمانید...", 10, NotifColor::Info);
    const CreateUserResult result = co_await ApiRequests::UserApiRequests::CreateUser(user);
    Library::EncyptionPrefs::SetEncryptedData("MeProfile", male ? "0" : "1");
    if (result == CreateUserResult::Success) {
        Feedback::NotifyOnPreparedCard("ثبت نام با موفقیت انجام شد", 4, NotifColor::Success);
        co_await ApiRequests::UserApiRequests::LoginUser(userName, password);
        // The services go before the scene is loaded, so that its set-up creates new ones for the
        // account just made.
        DestroyPersistentObjects();
        Engine::Runtime::Current().LoadSceneAsync("Loading");
        co_return;
    }
    // The waiting notice was given ten seconds; it is taken down first so that it does not stand
    // beside the error.
    Feedback::HidePreparedCard();
    Feedback::Notify(CreateUserMessage(result), 4, NotifColor::Error);
}

void UserAccountPanelController::LogIn() {
    Engine::Spawn(*this, LogInAsync(), "UserAccountPanelController.LogIn");
}

Engine::Task<void> UserAccountPanelController::LogInAsync() {
    // Hidden before anything else, so a second press cannot start another login. Every refusal
    // below has to call ShowSubmit before it returns.
    if (RegisterLoginBtn) RegisterLoginBtn->gameObject()->SetActive(false);
    Feedback::Notify("لطفا منتظر بمانید...", 10, NotifColor::Info);
    const std::string userName = Account::Trim(TextOf(Username));
    const std::string password = TextOf(Password);
    if (Account::IsPersianOnly(Engine::Utf8ToUtf16(userName))) {
        Feedback::NotifyOnPreparedCard(kInvalidName, 3, NotifColor::Error);
        ShowSubmit();
        co_return;
    }
    const LoginResult result = co_await ApiRequests::UserApiRequests::LoginUser(userName, password);
    if (result == LoginResult::Success) {
        Feedback::NotifyOnPreparedCard("ورود با موفقیت انجام شد", 4, NotifColor::Success);
        co_await ApiRequests::UserApiRequests::LoginUser(userName, password);
        DestroyPersistentObjects();
        // Waits three seconds, unlike sign-up, which loads at once; the success notice stays
        // readable meanwhile. The persistent services are already destroyed during that time.
        LoadScene("Loading", 3);
        co_return;
    }
    Feedback::HidePreparedCard();
    Feedback::Notify(LoginMessage(result), 4, NotifColor::Error);
    ShowSubmit();
}

// The submit button is hidden while a login is on its way; a refusal gives it back with its message,
// so the player can correct the fields and try again.
void UserAccountPanelController::ShowSubmit() {
    if (RegisterLoginBtn) RegisterLoginBtn->gameObject()->SetActive(true);
}

// The page opens without waiting for the record; its fields change once the request has finished.
void UserAccountPanelController::LoadProfile() {
    Engine::Spawn(*this, GetUserInfo(), "UserAccountPanelController.GetUserInfo");
    Feedback::Panel("ProfilePanel.ProfilePage.true");
}

// Refreshes the hearts first, then fills the profile page from the server's record. A missing
// record throws before any text is changed, so the page keeps what it showed.
Engine::Task<void> UserAccountPanelController::GetUserInfo() {
    if (HeartSystem::Instance) co_await HeartSystem::Instance->GetCurrentHearts();
    const auto record = co_await ApiRequests::UserApiRequests::GetUserInfo(false);
    if (!record) throw std::runtime_error("the player's record could not be read");
    if (ProfileUsername) ProfileUsername->text = record->UserName;
    if (ProfileRankText) ProfileRankText->text = std::to_string(record->UserLevel);
    if (ProfileCoinText) ProfileCoinText->text = std::to_string(record->Coin);
    // The picture is chosen from the saved preference, which FetchProfileItems writes. The words
    // "Male" and "Woman" are turned into keys "0" and "1"; any other value is used as the key
    // unchanged.
    const std::string stored = Engine::Prefs::GetString("meAvatar");
    const std::string key = stored == "Male" ? "0" : stored == "Woman" ? "1" : stored;
    ShowAvatar(ProfileAvatar, key);
    Library::EncyptionPrefs::SetEncryptedData("MeProfile", record->Avatar);
    CoinController::RefreshCoin(record->Coin);
}

// Brings the menu up to date and saves the name and avatar that other code can read from the
// preferences. The record's coins go to the CoinController first and are then read back from it,
// so the label shows the controller's balance.
Engine::Task<void> UserAccountPanelController::FetchProfileItems() {
    const auto record = co_await ApiRequests::UserApiRequests::GetUserInfo(false);
    if (!record) throw std::runtime_error("the player's record could not be read");
    Engine::Prefs::SetString("meUsername", record->UserName);
    Engine::Prefs::SetString("meAvatar", record->Avatar);
    ShowAvatar(inMenuAvatar, record->Avatar);
    CoinController::RefreshCoin(record->Coin);
    const int coins = co_await CoinController::GetCoin();
    if (coinText) coinText->text = std::to_string(coins);
}

void UserAccountPanelController::LoadStore() { Engine::Runtime::Current().LoadSceneAsync("StoreScene"); }
void UserAccountPanelController::LoadChat() { Engine::Runtime::Current().LoadSceneAsync("ChatScene"); }

void UserAccountPanelController::EditUsername(const std::string& newUsername) {
    Engine::Spawn(*this, EditUsernameAsync(newUsername), "UserAccountPanelController.EditUsername");
}

// Takes the name by value because the coroutine outlives the call that started it; a reference
// could point to a string that is already gone.
Engine::Task<void> UserAccountPanelController::EditUsernameAsync(std::string newUsername) {
    // Puts up a fresh card once; the notices that follow replace each other on it instead of
    // piling up.
    Prepare();
    const int coins = co_await CoinController::GetCoin();
    // A balance equal to the price is enough. Nothing is subtracted here; after a successful
    // change GetUserInfo reads the record again and passes its coins on.
    if (coins < UserNameChangePrice) {
        Feedback::NotifyOnPreparedCard("سکه شما کافی نمی‌باشد", 3, NotifColor::Error);
        co_return;
    }
    Feedback::NotifyOnPreparedCard("لطفا منتظر بمانید ...", 2, NotifColor::Info);
    const bool changed = co_await ApiRequests::UserApiRequests::EditUserName(Account::Trim(newUsername));
    if (changed) {
        Feedback::NotifyOnPreparedCard("نام کاربری شما با موفقیت تغییر کرد", 3, NotifColor::Success);
        co_await GetUserInfo();
    } else {
        Feedback::NotifyOnPreparedCard("لطفا مجددا تلاش کنید", 3, NotifColor::Error);
    }
}

void UserAccountPanelController::SuggestWord(const std::string& word) {
    Engine::Spawn(*this, SuggestWordAsync(word), "UserAccountPanelController.SuggestWord");
}

Engine::Task<void> UserAccountPanelController::SuggestWordAsync(std::string word) {
    if (Account::IsLatinScript(word)) {
        Feedback::Notify("حروف و اعداد انگلیسی قابل قبول نمی‌باشد", 1.8f,
                         NotifColor::Error);
        co_return;
    }
    const bool sent = co_await ApiRequests::WordsApiRequests::SuggestWord(word);
    if (sent)
        Feedback::Notify("کلمه شما با موفقیت ارسال شد", 1.8f, NotifColor::Success);
    else
        Feedback::Notify("کلمه مورد نظر وجود دارد", 1.8f, NotifColor::Error);
    // Cleared after either answer from the server. A word refused earlier for its script stays in
    // the field, so the player can correct it.
    if (suggestInput) suggestInput->SetText("");
}

void UserAccountPanelController::VisitSocialMedia() {
    const GameConfiguration* config = GameConfig::Configured() ? &GameConfig::Data() : nullptr;
    // The reward is given once per stored preference key, which is written right after the coins
    // are added. Later visits skip this block and just open the page, provided a configuration
    // with an address exists.
    if (!Engine::Prefs::HasKey(SocialVisitKey)) {
        CoinController::AddCoin(SocialMediaReward, config ? config->socialMediaRewardReason : std::string());
        Engine::Prefs::SetString(SocialVisitKey, "yes");
        Feedback::PlaySound(Models::GameSounds::achivement);
    }
    if (config && !config->socialMediaUrl.empty()) Engine::Platform::OpenURL(config->socialMediaUrl);
}

// The name is captured by value because the delayed call runs after this method has returned.
void UserAccountPanelController::LoadScene(const std::string& name, float delayTime) {
    Invoke(delayTime, [name] { Engine::Runtime::Current().LoadSceneAsync(name); });
}

}  // namespace Brenvo::Controllers
