// The account panel: the sign-up and login page of the loading screen and the menu's account corner.

#include "../server_web/TestServer.h"
#include "ClientWorld.h"
#include "app/AccountTexts.h"
#include "app/UserAccountPanelController.h"
#include "engine/Platform.h"
#include "engine/Prefs.h"
#include "engine/Strings.h"
#include "engine/Ui.h"
#include "server/storage/Storage.h"
#include "settings/EncyptionPrefs.h"

namespace AppTest {
namespace {

using Brenvo::Controllers::UserAccountPanelController;

// Each row gives one text and the answer expected from both checks, which are not opposites: mixed
// text such as "علیali" and "a b" with its space fail both, so neither result can be derived from
// the other. The empty string counts as Latin and not as Persian, while three spaces pass as
// Persian, because a space belongs to that set but not to the Latin one.
TEST(AccountTexts, PersianOnlyNamesAndLatinSuggestions) {
    struct Case {
        std::string text;
        bool persianOnly, latin;
    };
    const Case cases[] = {
        {"علی رضا", true, false}, {"ali", false, true},
        {"علیali", false, false}, {"علي", false, false},  // Arabic yeh is not in the Persian set
        {"", false, true},        {"a-b_c+1!'", false, true},
        {"a b", false, false},    {"   ", true, false},
    };
    for (const Case& c : cases) {
        // This check takes UTF-16, so the UTF-8 literal has to be converted first; the Latin check
        // below reads the UTF-8 text as it is.
        EXPECT_EQ(Brenvo::Account::IsPersianOnly(Engine::Utf8ToUtf16(c.text)), c.persianOnly) << c.text;
        EXPECT_EQ(Brenvo::Account::IsLatinScript(c.text), c.latin) << c.text;
    }
    EXPECT_EQ(Brenvo::Account::Trim("  name\t"), "name");
}

class SignUpPage : public ClientWorld {
protected:
    // Takes a phone with no account through the privacy page to the sign-up form. The form only
    // comes after AcceptBtn, so the two waits can't be swapped. A failed ASSERT returns from this
    // helper alone, not from the test that called it.
    void OpenSignUpPage() {
        Start(phone);
        ASSERT_TRUE(RunUntil([&] { return Shown("Canvas/PrivacyPage/Panel"); }));
        Press("AcceptBtn");
        ASSERT_TRUE(RunUntil([&] { return Shown("Canvas/SignUp&SingInPage/Panel"); }));
    }
    // Fills the whole form again, so earlier input doesn't leak into the next case. Settle waits
    // for the service's answer but runs its frames with zero game time; the 0.1 seconds after it
    // give the page a few real frames to put up the notification that is returned.
    std::string Submit(const std::string& name, const std::string& password, const std::string& repeat) {
        Type("Username", name);
        Type("Password", password);
        Type("RePassword", repeat);
        Press("RegisterLoginBtn");
        Settle();
        RunFor(0.1);
        return Notification();
    }
    // One device for the whole test, so a second Start in the same test continues on the same data
    // folder.
    Device phone;
};

// Reads the colour of the button's own Image, because the choice is expected to show there and not
// through interactable: both buttons of a pair must stay pressable.
TEST_F(SignUpPage, TheChosenGenderAndTheCurrentTabLookChosenAndTheOthersStayPressable) {
    OpenSignUpPage();
    auto* panel = UserAccountPanelController::Instance;
    ASSERT_NE(panel, nullptr);
    auto look = [](Engine::Button* button) {
        return button->gameObject()->GetComponent<Engine::Image>()->color;
    };
    struct Choice {
        const char* press;
        Engine::Button* chosen;
        Engine::Button* other;
        Engine::Color fill;
        Engine::Color idle;
    };
    // The order matters. WomanBtn is pressed before MaleBtn, so the last gender press leaves
    // isMale true for the final check, and ToLoginBtn comes before ToSignUpBtn, so that press
    // really changes tabs. GenderColors holds the male fill at 0 and the female one at 1.
    const Choice choices[] = {
        {"WomanBtn", panel->WomanBtn, panel->MaleBtn, panel->GenderColors[1], panel->GenderIdleColor},
        {"MaleBtn", panel->MaleBtn, panel->WomanBtn, panel->GenderColors[0], panel->GenderIdleColor},
        {"ToLoginBtn", panel->ToLoginBtn, panel->ToSignUpBtn, panel->TabMarkedColor, panel->TabIdleColor},
        {"ToSignUpBtn", panel->ToSignUpBtn, panel->ToLoginBtn, panel->TabMarkedColor, panel->TabIdleColor},
    };
    EXPECT_EQ(look(panel->ToSignUpBtn), panel->TabMarkedColor) << "the page opens on the sign-up tab";
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.press);
        Press(c.press);
        EXPECT_EQ(look(c.chosen), c.fill);
        EXPECT_EQ(look(c.other), c.idle);
        EXPECT_TRUE(c.chosen->interactable && c.other->interactable) << "neither is drawn faded";
    }
    EXPECT_TRUE(panel->isMale);
}

// The rows run on one open page, so a refusal must leave the form usable for the next. "abcd" with
// "short" and "x" breaks the name, password and repeat rules at once, and the name message must
// win. " abc" has 4 characters even with its space, so it is too short as well. "abcde" passes
// with exactly 5, which lets the 7-character password be the one refused.
TEST_F(SignUpPage, LocalChecksComeFirstInTheirOrder) {
    OpenSignUpPage();
    struct Case {
        std::string name, password, repeat, message;
    };
    const Case cases[] = {
        {"علی رضا", "password-1", "password-1",
         "نام کاربری انتخاب شده، صحیح نمی‌باشد"},
        {"abcd", "short", "x", "نام کاربری شما باید بیشتر از 5 کاراکتر باشد"},
        {" abc", "password-1", "password-1", "نام کاربری شما باید بیشتر از 5 کاراکتر باشد"},
        {"abcde", "1234567", "1234567", "رمز عبور شما باید بیشتر از 8 کاراکتر باشد"},
        {"abcde", "12345678", "12345679", "رمز عبور و تکرار آن برابر نمی‌باشد "},
        // The service decides on a mixed name, and on a name of exactly 5 with a password of exactly 8.
        {"علیali", "12345678", "12345678", "در نام کاربری فقط از حروف انگلیسی، اعداد و _استفاده شود"},
    };
    for (const Case& c : cases) EXPECT_EQ(Submit(c.name, c.password, c.repeat), c.message) << c.name;
    // Staying on the loading scene shows that none of the rows got an account through.
    EXPECT_EQ(Rt().ActiveSceneName(), "Loading");
}

// "taken" has exactly 5 characters and the password exactly 8, so the form lets both through and
// the refusal comes from the service, where PlayerDevice has already registered the name.
TEST_F(SignUpPage, ExactMinimumsPassAndTheServiceAnswersAreShown) {
    PlayerDevice("taken");
    OpenSignUpPage();
    const std::string refused = Submit("taken", "12345678", "12345678");
    EXPECT_EQ(refused, "چنین نام کاربری وجود دارد");
    // A name with surrounding spaces is counted with them and sent without them.
    Press("WomanBtn");
    // " abcd " counts as 6 characters and passes the minimum of 5, although the 4 characters
    // "abcd" would not. The stored name checked below proves that the spaces were cut after the
    // count. The return value is dropped because success shows in the change of scene.
    Submit(" abcd ", "12345678", "12345678");
    ASSERT_TRUE(WaitForScene("MainScene", 60));
    Settle();
    EXPECT_EQ(Brenvo::Library::EncyptionPrefs::GetEncryptedData("MeProfile"), "1");
    EXPECT_EQ(Engine::Prefs::GetString("meUsername"), "abcd");
}

// PlayerDevice is used only to register the account; its device is dropped, and the login happens
// on the fixture's own phone, which doesn't know the account and therefore shows the page.
TEST_F(SignUpPage, LoginRefusalsAndSuccess) {
    PlayerDevice("login_user", "right-password");
    OpenSignUpPage();
    Press("ToLoginBtn");
    EXPECT_EQ(TextOf("Canvas/SignUp&SingInPage/Panel/Card/RegisterLoginBtn/Label"), "ورود");
    EXPECT_FALSE(Shown("RePassword"));
    Type("Username", "login_user");
    Type("Password", "wrong-password");
    Press("RegisterLoginBtn");
    Settle();
    RunFor(0.1);
    EXPECT_EQ(Notification(), "نام کاربری و رمز عبور معتبر نیست ");
    EXPECT_TRUE(Shown("RegisterLoginBtn")) << "the refusal gives the button back";
    Type("Password", "right-password");
    Press("RegisterLoginBtn");
    Settle();
    RunFor(0.1);
    // Waits for the "please wait" text to be replaced, at most 3 game seconds. The result is
    // ignored because the check on the next line reports a text that never changed.
    RunUntil([&] { return Notification() != "لطفا منتظر بمانید..."; }, 3);  // a login settles a second later
    EXPECT_EQ(Notification(), "ورود با موفقیت انجام شد");
    RunFor(1.5);
    // The success message stands for a while before the menu loads: 1.5 game seconds later the
    // loading scene must still be active.
    EXPECT_EQ(Rt().ActiveSceneName(), "Loading");
    ASSERT_TRUE(WaitForScene("MainScene", 60));
}

TEST_F(SignUpPage, ABannedAccountCannotLogIn) {
    PlayerDevice("banned_login", "right-password");
    Start(phone);
    {
        // A second Storage is opened on the folder and database setting the running server uses,
        // to set the ban directly. The braces close it again before the login is tried.
        BrenvoServer::Storage::Storage storage(serverData.path(),
                                               BrenvoTest::TestDatabaseSetting(serverData.path()));
        storage.users.SetBanned(storage.users.FindByUserName("banned_login")->id, true, 0);
    }
    Stop();
    OpenSignUpPage();
    Press("ToLoginBtn");
    Type("Username", "banned_login");
    Type("Password", "right-password");
    Press("RegisterLoginBtn");
    Settle();
    RunFor(0.1);
    EXPECT_EQ(Notification(), "اکانت شما محدود می‌باشد");
}

class AccountCorner : public ClientWorld {
protected:
    // Fetches the current instance at each call, since the controller is replaced when a scene or
    // run starts over.
    UserAccountPanelController* Panel() { return UserAccountPanelController::Instance; }
};

TEST_F(AccountCorner, ProfilePageShowsTheRecord) {
    InMainMenu("profile_owner");
    Press("Canvas/TopBar/ProfileBtn");
    Settle();
    RunFor(0.1);
    EXPECT_TRUE(Shown("Canvas/ProfilePanel/Panel"));
    EXPECT_EQ(TextOf("ProfileUsername"), "profile_owner");
    EXPECT_EQ(TextOf("ProfileRankText"), "1");
    EXPECT_EQ(TextOf("ProfileCoinText"), std::to_string(StartingCoins));
    Press("ProfileCloseBtn");
    EXPECT_FALSE(Shown("Canvas/ProfilePanel/Panel"));
}

// The first grant brings the balance to 999, one below the price, and the next coin makes it
// exactly 1000. The change must then succeed and leave 0, which pins both the limit and the amount
// charged.
TEST_F(AccountCorner, ANameChangeNeedsAThousandCoins) {
    InMainMenu("old_name");
    GiveCoins(999 - StartingCoins);
    Panel()->EditUsername("new_name");
    Settle();
    EXPECT_EQ(Notification(), "سکه شما کافی نمی‌باشد");
    // The profile page hasn't been opened, so its name label is still empty; a refused change must
    // not fill it.
    EXPECT_EQ(Panel()->ProfileUsername->text, "");

    GiveCoins(1);
    Panel()->EditUsername(" new_name ");
    Settle();
    // The first Settle finishes the change itself; the frames after it let the client react, and
    // the second Settle finishes any requests that reaction sends.
    RunFor(0.1);
    Settle();
    EXPECT_EQ(Notification(), "نام کاربری شما با موفقیت تغییر کرد");
    EXPECT_EQ(Panel()->ProfileUsername->text, "new_name");
    EXPECT_EQ(ServiceCoins(), 0);
}

TEST_F(AccountCorner, SuggestionsInLatinOrEmptyAreRefusedWithoutARequest) {
    InMainMenu("word_lover");
    const std::string word = "ترشیجات";
    struct Case {
        std::string text, message;
    };
    // The order of the last two rows matters: the same word is accepted the first time and
    // reported as existing the second. The empty text gets the same refusal as "apple", in line
    // with IsLatinScript being true for "".
    const Case cases[] = {
        {"apple", "حروف و اعداد انگلیسی قابل قبول نمی‌باشد"},
        {"", "حروف و اعداد انگلیسی قابل قبول نمی‌باشد"},
        {word, "کلمه شما با موفقیت ارسال شد"},
        {word, "کلمه مورد نظر وجود دارد"},
    };
    Press("Canvas/BottomBar/SuggestBtn");
    for (const Case& c : cases) {
        Type("SuggestInput", c.text);
        Press("SendSuggestBtn");
        Settle();
        EXPECT_EQ(Notification(), c.message) << c.text;
    }
    EXPECT_EQ(TextOf("SuggestInput"), "");
    // Reads the stored counts directly: the repeated word must still stand at 1, and the refused
    // one must not have reached the service's data at all.
    BrenvoServer::Storage::Storage storage(serverData.path(),
                                           BrenvoTest::TestDatabaseSetting(serverData.path()));
    EXPECT_EQ(storage.words.SuggestionCount(word), 1);
    EXPECT_EQ(storage.words.SuggestionCount("apple"), 0);
}

// Two presses in the first run and one after a restart on the same phone open the page three times
// but pay 50 coins once, so the record of the reward has to outlive the run.
TEST_F(AccountCorner, TheSocialPageRewardIsPaidOncePerInstallation) {
    const Device phone = InMainMenu("social_fan");
    std::vector<std::string> opened;
    // The handler writes to a local vector by reference, so it must be removed before the test
    // returns. Start doesn't reset this hook, which is why it still records after the restart and
    // why the last line clears it by hand.
    Engine::Platform::SetOpenUrlHandler([&](const std::string& url) { opened.push_back(url); });
    Press("Canvas/BottomBar/SocialBtn");
    Press("Canvas/BottomBar/SocialBtn");
    EXPECT_EQ(ServiceCoins(), StartingCoins + 50);
    Stop();
    Start(phone);
    ASSERT_TRUE(WaitForScene("MainScene"));
    Press("Canvas/BottomBar/SocialBtn");
    EXPECT_EQ(ServiceCoins(), StartingCoins + 50);
    EXPECT_EQ(opened, std::vector<std::string>(3, "https://social.example/brenvo"));
    Engine::Platform::SetOpenUrlHandler(nullptr);
}

}  // namespace
}  // namespace AppTest
