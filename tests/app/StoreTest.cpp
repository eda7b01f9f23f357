// The store screen (hints, avatars, sticker packs), purchases that lose nothing, the menu's slot
// machine and the advertisement rewards, against the in-process server.

#include <algorithm>

#include "ClientWorld.h"
#include "campaign/HeartSystem.h"
#include "campaign/UtcClock.h"
#include "engine/Ads.h"
#include "engine/Paths.h"
#include "engine/Sprites.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "profile/AvatarManager.h"
#include "profile/ProfileController.h"
#include "rewards/Ads/AdsSystem.h"
#include "rewards/AvatarShop/AvatarCardHandler.h"
#include "rewards/AvatarShop/AvatarController.h"
#include "rewards/Slot/SlotMachineManager.h"
#include "rewards/Stickers/StickerController.h"
#include "rewards/Stickers/StickerManager.h"
#include "rewards/Store/StoreCatalogue.h"
#include "rewards/Store/StorePurchase.h"
#include "settings/EncyptionPrefs.h"
#include "ui/MessageBoxesController.h"

namespace AppTest {
namespace {

using namespace Brenvo::Controllers;
using Brenvo::Models::StoreCatalogue;

// Both texts are compared whole with what the game shows, so the invisible joiners inside the
// words count as well.
constexpr const char* kNotEnough = "سکه‌های شما کافی نمی‌باشد";
constexpr const char* kBought = "خرید شما با موفقیت انجام شد";

// Scans for quotes in pairs instead of parsing JSON: ["0","1"] gives 0 and 1, and text without
// quotes, such as an empty value, gives an empty list. Escapes are not understood, so it suits
// plain names only.
std::vector<std::string> MetaList(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
        const size_t end = text.find('"', at + 1);
        out.push_back(text.substr(at + 1, end - at - 1));
        // Moves on to the closing quote. Otherwise the next search would take that quote for an
        // opening one and return the comma between two names as an entry.
        at = end;
    }
    return out;
}

bool Holds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The helpers work through the buttons, as a player does, and expect a certain screen: OpenStore
// starts from the main menu, and OpenAvatars and OpenStickers need the store scene open. An ASSERT
// inside a helper ends only the helper, so the calling test goes on after a failure there.
class Store : public ClientWorld {
protected:
    void OpenStore() {
        Press("StoreBtn");
        ASSERT_TRUE(WaitForScene("StoreScene"));
        Settle();
    }
    // The shelf counts as ready once the card chapter_4 can be found. The instance is tested first
    // because the condition may run before the controller exists.
    void OpenAvatars() {
        Press("AvatarsTab");
        ASSERT_TRUE(RunUntil(
            [] { return AvatarController::instance && AvatarController::instance->CardNamed("chapter_4"); }));
        Settle();
    }
    void OpenStickers() {
        Press("StickersTab");
        ASSERT_TRUE(RunUntil(
            [] { return StickerController::instance && StickerController::instance->Cards().size() == 4; }));
        Settle();
    }
    // What a card shows: "selected", "owned", "buyable" (or "" when more or fewer marks are shown).
    static std::string State(const std::string& avatar) {
        // The three marks are added up as numbers, so exactly one must be on. A card showing both
        // the selected and the owned mark adds up to 2 and gives "", which matches no expected
        // state.
        AvatarCardHandler* card = AvatarController::instance->CardNamed(avatar);
        if (!card) return "missing";
        const bool s = card->selectedIcon->activeSelf(), o = card->BoughtOBJ->activeSelf(),
                   b = card->CanBuyOBJ->activeSelf();
        if (s + o + b != 1) return "";
        return s ? "selected" : o ? "owned" : "buyable";
    }
    // Presses the card and confirms the purchase; the shelf is rebuilt 2 seconds later.
    void Buy(const std::string& card) {
        // Stops with the outcome still on screen for the caller to check. A refusal, or a bought
        // sticker pack, is told in a box that the caller closes with YesBtn; a bought avatar is
        // told in a notification.
        Press(card);
        Settle();
        ASSERT_EQ(BoxText(), "می‌خوای بخری؟");
        Press("YesBtn");
        Settle();
    }
    std::vector<std::string> ShelfOrder() {
        std::vector<std::string> names;
        for (AvatarCardHandler* card : AvatarController::instance->Cards())
            names.push_back(card->gameObject()->name());
        return names;
    }
    // Sends only the difference to the balance the service holds now: going from 800 to 801 gives
    // 1 coin, and a lower target gives a negative amount.
    void SetBalance(int coins) { GiveCoins(coins - ServiceCoins()); }
};

TEST(StoreCatalogueData, ShippedCataloguesAgreeWithThePictures) {
    // No fixture starts a client here, so the test sets the assets path itself, and does so before
    // the reload so that the lookups below use the build's pictures.
    Engine::Paths::SetAssetsPath(BRENVO_BUILD_ASSETS_DIR);
    Engine::Sprites::Reload();
    const auto avatars = AvatarManager::DefaultAvatars();
    bool free = false, priced = false, unbuyable = false;
    for (const auto& model : StoreCatalogue::Avatars()) {
        EXPECT_NE(Engine::Sprites::Find(model.icon), nullptr) << model.icon;
        // The key the shelf hands out must turn back into a picture anywhere in the game.
        EXPECT_TRUE(std::any_of(avatars.begin(), avatars.end(), [&](const AvatarInfo& a) {
            return a.Name == model.name;
        })) << model.name;
        // Each flag stays set once any avatar has that kind of price: 0 is free, above 0 is for
        // sale, -1 cannot be bought. The check after the loop also fails on an empty catalogue,
        // which the loop alone would let pass.
        free |= model.price == 0;
        priced |= model.price > 0;
        unbuyable |= model.price == -1;
    }
    EXPECT_TRUE(free && priced && unbuyable);
    // With -1 the shelf offers no purchase and BuyAvatar refuses, so a real price on one of these
    // would put a chapter's reward up for sale.
    for (int chapter = 1; chapter <= 4; ++chapter)
        EXPECT_EQ(StoreCatalogue::FindAvatar("chapter_" + std::to_string(chapter))->price, -1);
    for (const auto& pack : StoreCatalogue::StickerPacks())
        for (const std::string& item : pack.items) EXPECT_NE(Engine::Sprites::Find(item), nullptr) << item;
    // Fixed totals that must be changed along with the catalogue. The slot tests also rely on the
    // three reels when they set rows 0 to 2 by hand.
    EXPECT_EQ(StoreCatalogue::AllStickers().allSprite.size(), 24u);
    EXPECT_EQ(StoreCatalogue::Slot().reels.size(), 3u);
}

TEST(StoreCatalogueData, MalformedCataloguesAreRefused) {
    // The avatars flag picks the parser: true sends the text to AvatarsFromJson, false to
    // StickerPacksFromJson.
    struct Case {
        const char* what;
        const char* text;
        bool avatars;
    };
    // The lowest legal price differs: an avatar may have -1, so its case needs -2, while a pack is
    // refused at -1 already. The first case is valid JSON whose list merely has another key than
    // allAvatars.
    const Case cases[] = {
        {"no list", R"({"avatars": []})", true},
        {"price below -1", R"({"allAvatars": [{"name": "a", "price": -2, "icon": "x"}]})", true},
        {"a key twice",
         R"({"allAvatars": [{"name": "a", "price": 1, "icon": "x"}, {"name": "a", "price": 2, "icon": "y"}]})",
         true},
        {"price as text", R"({"allAvatars": [{"name": "a", "price": "1", "icon": "x"}]})", true},
        {"a picture in two packs",
         R"({"allStickers": [{"name": "p", "price": 1, "items": ["s"]}, {"name": "q", "price": 1, "items": ["s"]}]})",
         false},
        {"negative price", R"({"allStickers": [{"name": "p", "price": -1, "items": []}]})", false},
        {"not JSON", "{", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.avatars)
            EXPECT_THROW(StoreCatalogue::AvatarsFromJson(c.text, "test"), std::runtime_error);
        else
            EXPECT_THROW(StoreCatalogue::StickerPacksFromJson(c.text, "test"), std::runtime_error);
    }
}

// An avatar needs a balance above its price, unlike a sticker pack, which sells at exactly its
// price. The test follows one purchase from the service's list to the shelf, the menu and the
// duel.
TEST_F(Store, AvatarsAreBoughtWithMoreCoinsThanThePriceAndChosen) {
    InMainMenu("avatar_buyer");
    OpenStore();
    OpenAvatars();
    // A new player already owns "0" and "1" without buying them, and "0" is the one in use.
    EXPECT_EQ(ShelfOrder().front(), "0");
    EXPECT_EQ(State("0"), "selected");
    EXPECT_EQ(State("1"), "owned");
    EXPECT_EQ(State("avatarCat"), "buyable");
    EXPECT_EQ(AvatarController::instance->CardNamed("avatarCat")->price->text, "400 سکه ");
    SaveScreenshot("store-avatars");

    // Not enough: 750 coins for 800, and a balance equal to the price is refused too.
    for (int balance : {StartingCoins, 800}) {
        SCOPED_TRACE(balance);
        SetBalance(balance);
        Buy("avatarFox");
        EXPECT_EQ(BoxText(), kNotEnough);
        Press("YesBtn");
        EXPECT_EQ(ServiceCoins(), balance);
        EXPECT_FALSE(Holds(MetaList(Meta("BoughtAvatars")), "avatarFox"));
        // Outlasts the shelf's 2 second rebuild, so that the next round presses a card of the new
        // shelf and not one about to be replaced.
        RunFor(2.1);
        Settle();
    }

    // One coin above the price of 800 is enough, and exactly that coin is left.
    SetBalance(801);
    Buy("avatarFox");
    EXPECT_EQ(Notification(), kBought);
    EXPECT_EQ(ServiceCoins(), 1);
    // The new name goes to the end and the two starting avatars stay, so the whole list is
    // compared rather than only searched.
    EXPECT_EQ(MetaList(Meta("BoughtAvatars")), (std::vector<std::string>{"0", "1", "avatarFox"}));
    RunFor(2.1);
    // Buying also puts the avatar in use: it goes straight to "selected", without a second press,
    // and "0" falls back to "owned".
    ASSERT_TRUE(RunUntil([&] { return State("avatarFox") == "selected"; }));
    EXPECT_EQ(ShelfOrder()[2], "avatarFox") << "owned avatars come first";
    EXPECT_EQ(State("0"), "owned");
    EXPECT_EQ(TextOf("Canvas/TopBar/CoinBox/CoinText"), "1");

    // Choosing an owned one moves the mark, and the menu and the duel banner show it.
    Press("1");
    Settle();
    EXPECT_EQ(State("1"), "selected");
    EXPECT_EQ(State("avatarFox"), "owned");
    Press("BackBtn");
    ASSERT_TRUE(WaitForScene("MainScene"));
    Settle();
    // The card's key is "1" but the picture is called "avatar1": the menu has to turn the stored
    // key into a sprite name.
    EXPECT_EQ(Rt().Find("Canvas/TopBar/ProfileBtn/Avatar")->GetComponent<Engine::Image>()->sprite, "avatar1");
    OpenFirstLevel();
    ASSERT_TRUE(WaitForScene("GameScene"));
    // The banner's avatar is filled in some time after the scene has opened, so the wait is for a
    // value and not just for the controller.
    ASSERT_TRUE(RunUntil(
        [] { return ProfileController::instance && !ProfileController::instance->meAvatarTmp.empty(); }));
    EXPECT_EQ(ProfileController::instance->meAvatarTmp, "avatar1");
}

TEST_F(Store, UnbuyableAvatarsOfferNothingAndAForgedPriceIsRefused) {
    InMainMenu("avatar_window");
    OpenStore();
    OpenAvatars();
    // The second avatar has no chapter in its name, yet it shows the same text and opens no
    // purchase box.
    for (const char* avatar : {"chapter_1", "avatarUnicorn"}) {
        SCOPED_TRACE(avatar);
        EXPECT_EQ(AvatarController::instance->CardNamed(avatar)->price->text, "پس از پایان فصل");
        Press(avatar);
        Settle();
        EXPECT_EQ(BoxText(), "");
    }
    // Works on a copy, so the catalogue keeps its own price. The forged price of 1 is well within
    // the player's 750 coins, so the refusal cannot come from a lack of money.
    AvatarController::AvatarModel forged = *StoreCatalogue::FindAvatar("avatarLion");
    forged.price = 1;
    EXPECT_EQ(Await(AvatarController::instance->BuyAvatar(forged)), PurchaseResult::Refused);
    // Tried first with its own price of -1, then with an invented 10. Neither a negative price nor
    // an affordable one gets a chapter avatar sold.
    AvatarController::AvatarModel chapter = *StoreCatalogue::FindAvatar("chapter_2");
    EXPECT_EQ(Await(AvatarController::instance->BuyAvatar(chapter)), PurchaseResult::Refused);
    chapter.price = 10;
    EXPECT_EQ(Await(AvatarController::instance->BuyAvatar(chapter)), PurchaseResult::Refused);
    Settle();
    EXPECT_EQ(ServiceCoins(), StartingCoins);
    EXPECT_EQ(MetaList(Meta("BoughtAvatars")), (std::vector<std::string>{"0", "1"}));
}

TEST_F(Store, APurchaseWhoseItemWriteFailsIsRecordedOnTheNextTry) {
    Device device = InMainMenu("avatar_outage");
    OpenStore();
    OpenAvatars();
    // The hook runs between the charge and the write of the item. Pointing the client at a port
    // where nobody listens makes only the write fail, after the coins are gone.
    StorePurchase::AfterCharge = [&] { PointClientAt("http://127.0.0.1:" + std::to_string(UnusedPort())); };
    const auto cat = *StoreCatalogue::FindAvatar("avatarCat");
    // Paid is the state between Refused and Bought: the 400 coins are taken, the item is not yet
    // in the player's list, and the purchase is kept in StorePurchase::Paid() until it is.
    EXPECT_EQ(Await(AvatarController::instance->BuyAvatar(cat)), PurchaseResult::Paid);
    // The hook has to go before the next try, or it could cut the connection again.
    StorePurchase::AfterCharge = nullptr;
    ReconnectClientToServer();
    EXPECT_EQ(ServiceCoins(), StartingCoins - 400);
    EXPECT_FALSE(Holds(MetaList(Meta("BoughtAvatars")), "avatarCat"));
    EXPECT_EQ(StorePurchase::Paid().size(), 1u);

    // Trying again charges nothing: the avatar is already paid for.
    EXPECT_EQ(Await(AvatarController::instance->BuyAvatar(cat)), PurchaseResult::AlreadyOwned);
    Settle();
    EXPECT_EQ(ServiceCoins(), StartingCoins - 400);
    EXPECT_TRUE(Holds(MetaList(Meta("BoughtAvatars")), "avatarCat"));
    EXPECT_TRUE(StorePurchase::Paid().empty());

    // The same with the run ending before the next try: the next start's menu records it.
    SetBalance(1000);
    StorePurchase::AfterCharge = [&] { PointClientAt("http://127.0.0.1:" + std::to_string(UnusedPort())); };
    EXPECT_EQ(Await(AvatarController::instance->BuyAvatar(*StoreCatalogue::FindAvatar("avatarDog"))),
              PurchaseResult::Paid);
    StorePurchase::AfterCharge = nullptr;
    // Starting again on the same device keeps the paid list. The new run's menu writes the item
    // without being asked, and 1000 - 400 = 600 shows a single charge.
    Stop();
    Start(device);
    ASSERT_TRUE(WaitForScene("MainScene"));
    Settle();
    EXPECT_TRUE(Holds(MetaList(Meta("BoughtAvatars")), "avatarDog"));
    EXPECT_EQ(ServiceCoins(), 600);
    EXPECT_TRUE(StorePurchase::Paid().empty());
}

TEST_F(Store, ARefusedChargeGivesNothingAndOwningChargesNothing) {
    InMainMenu("avatar_refused");
    OpenStore();
    OpenAvatars();
    // The balance drops between the check and the charge: the service refuses to go below zero.
    StorePurchase::BeforeCharge = [&] { GiveCoins(-700); };
    EXPECT_EQ(Await(AvatarController::instance->BuyAvatar(*StoreCatalogue::FindAvatar("avatarCat"))),
              PurchaseResult::Refused);
    StorePurchase::BeforeCharge = nullptr;
    Settle();
    EXPECT_EQ(ServiceCoins(), StartingCoins - 700);
    EXPECT_FALSE(Holds(MetaList(Meta("BoughtAvatars")), "avatarCat"));
    // A refused charge must leave no entry here, since an entry counts as paid and the next try
    // would hand the avatar over for nothing.
    EXPECT_TRUE(StorePurchase::Paid().empty());

    // Plenty of coins, so a wrong second charge would go through and show in the balance. Of the
    // three purchases below only the first pack costs anything: 5000 - 500 = 4500.
    SetBalance(5000);
    EXPECT_EQ(Await(AvatarController::instance->BuyAvatar(*StoreCatalogue::FindAvatar("1"))),
              PurchaseResult::AlreadyOwned);
    // Goes past the screen and its question box straight to the purchase. "stickers" is the same
    // key the pack test reads the owned packs from.
    EXPECT_EQ(Await(StorePurchase::Buy({"stickers", "جشن", 500, StickerController::PurchaseReason, true})),
              PurchaseResult::Bought);
    EXPECT_EQ(Await(StorePurchase::Buy({"stickers", "جشن", 500, StickerController::PurchaseReason, true})),
              PurchaseResult::AlreadyOwned);
    Settle();
    EXPECT_EQ(ServiceCoins(), 4500);
}

TEST_F(Store, StickerPacksSellFromTheCheapestAndBecomeEmotes) {
    InMainMenu("sticker_buyer");
    OpenStore();
    Press("MyStickersTab");
    Settle();
    EXPECT_TRUE(Shown("NoStickerText"));
    EXPECT_EQ(Rt().Find("MyStickerHolder")->ChildCount(), 0u);
    OpenStickers();
    // Reads the cards anew on each call, because the shelf is rebuilt after a purchase and card
    // pointers kept from before would be stale.
    auto order = [] {
        std::vector<std::string> names;
        for (StickerManager* card : StickerController::instance->Cards())
            names.push_back(card->gameObject()->name());
        return names;
    };
    // Of the prices used in this test, 200 stands first, 300 third and 500 last. Once a pack is
    // owned it moves to the front whatever it cost.
    EXPECT_EQ(order(), (std::vector<std::string>{"حیوانات", "شکلک ها", "دست ها", "جشن"}));
    EXPECT_EQ(StickerController::instance->Cards().front()->price->text, "200 سکه ");
    // A pack is stored under its name and shown with its title.
    EXPECT_EQ(Rt().Find("دست ها")->FindDeep("Name")->GetComponent<Engine::Text>()->text, "دست‌ها");
    EXPECT_EQ(Rt().Find("حیوانات")->FindDeep("Preview")->ChildCount(), 6u);
    SaveScreenshot("store-sticker-packs");

    SetBalance(300);  // exactly the price
    Buy("دست ها");
    EXPECT_EQ(BoxText(), kBought);
    EXPECT_EQ(ServiceCoins(), 0);
    const std::vector<std::string> owned = MetaList(Meta("stickers"));
    EXPECT_EQ(owned, (std::vector<std::string>{"دست ها"}));
    // The service stores pack names only. OwnedEmotes expands them into pictures, so one owned
    // pack becomes six emotes.
    const std::vector<std::string> emotes = StoreCatalogue::OwnedEmotes(owned);
    EXPECT_EQ(emotes.size(), 6u);
    EXPECT_EQ(emotes.front(), "stickerThumbsUp");
    Press("YesBtn");  // the success box rebuilds the shelf
    // The size is checked first: during the rebuild the shelf may be empty, and front() on an
    // empty vector is undefined.
    ASSERT_TRUE(RunUntil([&] { return order().size() == 4 && order().front() == "دست ها"; }));
    EXPECT_TRUE(StickerController::instance->Cards().front()->boughtObj->activeSelf());
    EXPECT_FALSE(StickerController::instance->Cards().front()->canBuyObj->activeSelf());

    // The balance is 0 after the purchase above, so the 500 coin pack is refused and the owned
    // list must stay as it was.
    Buy("جشن");
    EXPECT_EQ(BoxText(), kNotEnough);
    Press("YesBtn");
    EXPECT_EQ(MetaList(Meta("stickers")), owned);

    Press("MyStickersTab");
    ASSERT_TRUE(RunUntil([&] { return Rt().Find("MyStickerHolder")->ChildCount() == 6; }));
    EXPECT_FALSE(Shown("NoStickerText"));
    SaveScreenshot("store-my-stickers");
}

class Slot : public ClientWorld {
protected:
    SlotMachineManager* Machine() { return SlotMachineManager::instance; }
    bool Stopped() {
        for (SlotColumn* row : Machine()->rows)
            if (!row->rowStopped) return false;
        return true;
    }
    // One pull from press to result. The first wait is needed because the reels also count as
    // stopped before they start: without it the second wait would end at once. The last 0.1
    // seconds give the machine frames to judge the stopped reels.
    void Pull() {
        Press("BoomBtn");
        ASSERT_TRUE(RunUntil([&] { return !Stopped(); }, 2));
        ASSERT_TRUE(RunUntil([&] { return Stopped(); }, 10));
        RunFor(0.1);
    }
    static int Chances() { return SlotMachineManager::Chances(); }
    // Overwrites the stored time of the next chance, in milliseconds as text, so that a test can
    // reach the end of an hours long wait at once.
    static void SetNextTime(int64_t ms) {
        Brenvo::Library::EncyptionPrefs::SetEncryptedData(SlotMachineManager::NextTimeKey,
                                                          std::to_string(ms));
    }
};

TEST_F(Slot, ThreePullsUseTheChancesAndTheVideoGivesThemBack) {
    InMainMenu("slot_player");
    Press("SlotBtn");
    RunFor(1.2);
    EXPECT_EQ(TextOf("TimerText"), SlotMachineManager::ReadyText);
    Pull();
    EXPECT_EQ(Chances(), 2);
    RunFor(1);
    const std::string countdown = TextOf("TimerText");
    // One missing chance means a wait of 2 hours, so shortly after the pull the text starts with
    // 01 and 59. Only these first 10 characters are compared because the seconds keep running.
    EXPECT_EQ(countdown.substr(0, 10), "01 : 59 : ") << countdown;
    Pull();
    Pull();
    EXPECT_EQ(Chances(), 0);
    EXPECT_EQ(TextOf("ChanceText"), "0");
    RunFor(1);
    EXPECT_FALSE(Rt().Find("BoomBtn")->GetComponent<Engine::Button>()->interactable);
    // TryPress reports whether the press was possible, which suits a button that is expected to be
    // disabled.
    EXPECT_FALSE(Engine::UiDriver::TryPress("BoomBtn"));
    // Called past the disabled button, the machine itself refuses: no spin, no chance below zero.
    Machine()->Boom(nullptr);
    RunFor(0.5);
    EXPECT_TRUE(Stopped());
    EXPECT_EQ(Chances(), 0);
    ASSERT_TRUE(Shown("ThreeChanceBtn"));

    // The offer plays the video; closed before its end it gives nothing, watched to the end all chances.
    Press("ThreeChanceBtn");
    RunFor(0.1);
    ASSERT_TRUE(Shown("AdPanel"));
    // Ten seconds is short of the video's end; the 15.5 seconds of the second viewing go past it.
    RunFor(10);
    Press(Engine::RewardedAd::CloseButtonName);
    Settle();
    EXPECT_EQ(Chances(), 0);
    RunFor(1.5);  // the next video loads
    Press("ThreeChanceBtn");
    RunFor(0.1);
    ASSERT_TRUE(Shown("AdPanel"));
    RunFor(15.5);
    Settle();
    // Checked before the panel is closed: the chances come with the end of the video, not with the
    // close button.
    EXPECT_EQ(Chances(), 3);
    Press(Engine::RewardedAd::CloseButtonName);
    RunFor(1.1);
    EXPECT_FALSE(Shown("AdPanel"));
    EXPECT_FALSE(Shown("ThreeChanceBtn"));
    EXPECT_EQ(TextOf("ChanceText"), "3");
    EXPECT_EQ(TextOf("TimerText"), SlotMachineManager::ReadyText);
}

TEST_F(Slot, ChancesComeBackOnTheirSchedule) {
    InMainMenu("slot_timer");
    Press("SlotBtn");
    for (int i = 0; i < 3; ++i) Pull();
    ASSERT_EQ(Chances(), 0);
    auto now = [&] { return Brenvo::Controllers::UtcClock::NowMs(); };
    // One chance due in a moment: it comes back and the next is 4 hours away, then 2 hours.
    for (int expected : {1, 2}) {
        // Due in 1.5 seconds and run for 2.1, which leaves the timer 0.6 seconds to notice.
        SetNextTime(now() + 1500);
        RunFor(2.1);
        EXPECT_EQ(Chances(), expected);
        // The wait covers all chances still missing: with 1 back it is 2 x 2 = 4 hours, with 2
        // back it is 1 x 2 = 2 hours.
        const int64_t left = (3 - expected) * SlotMachineManager::HoursPerChanceMs;
        const int64_t next =
            std::stoll(*Brenvo::Library::EncyptionPrefs::GetEncryptedData(SlotMachineManager::NextTimeKey));
        // The new time was counted from the moment the chance came back, a little before this line
        // runs, hence the 2 second tolerance.
        EXPECT_NEAR(static_cast<double>(next - now()), static_cast<double>(left), 2000.0) << expected;
    }
    // A due time passed while nobody looked (the game was closed): all chances at once, timer off.
    SetNextTime(now() - 60'000);
    RunFor(1.1);
    EXPECT_EQ(Chances(), 3);
    EXPECT_EQ(Brenvo::Library::EncyptionPrefs::GetEncryptedData(SlotMachineManager::CountingKey), "false");
    RunFor(1.1);
    EXPECT_EQ(TextOf("TimerText"), SlotMachineManager::ReadyText);
}

TEST_F(Slot, ThreeEqualSymbolsPayAndEverythingElseLoses) {
    InMainMenu("slot_winner");
    Press("SlotBtn");
    RunFor(0.5);
    // The hook decides both the symbols and the prize, so 0 makes the reels equal and also picks
    // the first prize.
    SlotMachineManager::Random = [](int) { return 0; };  // every reel shows its first symbol
    Pull();
    // The first prize of the list, 500 coins, through the coin ledger.
    EXPECT_EQ(TextOf("PrizeText"), "500 سکه اضافه دریافت کردید");
    EXPECT_TRUE(Shown("RewardPopup"));
    Settle();
    EXPECT_EQ(ServiceCoins(), StartingCoins + 500);
    RunFor(4.2);
    EXPECT_FALSE(Shown("RewardPopup"));

    struct Case {
        const char* a;
        const char* b;
        const char* c;
        const char* text;
    };
    // The two losing rows each have one equal pair, first with third and then first with second,
    // so a check that compares only one pair would pay out wrongly.
    const Case cases[] = {
        {"slotBell", "slotLemon", "slotBell", SlotMachineManager::LossText},
        {"slotBell", "slotBell", "slotLemon", SlotMachineManager::LossText},  // a pair pays nothing
        {"slotMelon", "slotMelon", "slotMelon", "10 قلب اضافه دریافت کردید"},
    };
    SlotMachineManager::Random = [](int n) { return n - 1; };  // the prize list's last entry: 10 hearts
    SetMeta("HeartCount", "2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Stands in for a spin: the reels are at rest already, so with their symbols set, the
        // result marked unchecked and the machine marked started, the next frames judge them as if
        // they had just stopped.
        Machine()->rows[0]->stoppedSlot = c.a;
        Machine()->rows[1]->stoppedSlot = c.b;
        Machine()->rows[2]->stoppedSlot = c.c;
        Machine()->resultChecked = false;
        Machine()->isStarted = true;
        RunFor(0.1);
        EXPECT_EQ(TextOf("PrizeText"), c.text);
        // Judging the result ends the round. Were the machine still started, the next row would
        // not begin from a clean state.
        EXPECT_FALSE(Machine()->isStarted);
    }
    Settle();
    // Ten hearts on two, cut back to the full five by the heart system.
    ASSERT_TRUE(RunUntil([&] { return Meta("HeartCount") == "5"; }, 5));
}

class Ads : public ClientWorld {};

TEST_F(Ads, MoreHeartsPlaysTheVideoAndOnlyAWholeVideoAddsAHeart) {
    InMainMenu("ad_watcher");
    Press("MoreHeartsBtn");
    Settle();
    // A new player's hearts are full, so the button explains this in a box and plays no video.
    EXPECT_EQ(BoxText(), "شما قلب کافی دارید");
    Press("YesBtn");

    SetMeta("HeartCount", "3");
    RunFor(1.1);
    Press("MoreHeartsBtn");
    Settle();
    RunFor(0.1);
    ASSERT_TRUE(Shown("AdPanel"));
    RunFor(5);
    Press(Engine::RewardedAd::CloseButtonName);
    Settle();
    RunFor(1);
    EXPECT_EQ(Meta("HeartCount"), "3");

    // Closing a video starts loading the next one, which takes about a second; pressing sooner
    // would find none ready.
    RunFor(1.1);
    Press("MoreHeartsBtn");
    Settle();
    RunFor(0.1);
    ASSERT_TRUE(Shown("AdPanel"));
    // Past the end of the video, which adds exactly one heart: 3 becomes 4, not the full 5.
    RunFor(15.5);
    Settle();
    EXPECT_EQ(Meta("HeartCount"), "4");
    Press(Engine::RewardedAd::CloseButtonName);
    Settle();
    EXPECT_FALSE(Shown("AdPanel"));
}

TEST_F(Ads, AVideoAskedForBeforeItLoadedShowsOnceItHas) {
    InMainMenu("ad_early");
    // Asked for at once: the video loads within the first retry and is shown then.
    Engine::Ads::Settings().loadSeconds = 3;
    AdsSystem* ads = AdsSystem::instance;
    ASSERT_NE(ads, nullptr);
    RunFor(1.1);  // the first video (1 second) is up
    ads->rewarded->Show();
    RunFor(0.1);
    Press(Engine::RewardedAd::CloseButtonName);  // closing loads the next one, now 3 seconds
    RunFor(0.1);
    ads->ShowVideo("slot");
    // About 2.2 seconds after the load began, less than the 3 it takes. The next 2.1 seconds bring
    // it to 4.3, past the load.
    RunFor(2.1);
    EXPECT_FALSE(Shown("AdPanel"));
    RunFor(2.1);
    EXPECT_TRUE(Shown("AdPanel")) << "loaded after 3 seconds, shown at the second retry";
    Press(Engine::RewardedAd::CloseButtonName);

    // Loaded later than the two retries: never shown.
    Engine::Ads::Settings().loadSeconds = 5;
    // Long enough for the load begun by the last close to finish, so that Show has a video to play
    // and closing it starts one that takes 5 seconds.
    RunFor(6);
    ads->rewarded->Show();
    RunFor(0.1);
    Press(Engine::RewardedAd::CloseButtonName);
    ads->ShowVideo("slot");
    // Runs well past the 5 second load, so a video shown late, after the request was given up,
    // would be caught here.
    RunFor(8);
    EXPECT_FALSE(Shown("AdPanel"));
}

TEST_F(Ads, FailedAdvertisementsLeaveEveryButtonUsable) {
    InMainMenu("ad_less");
    Engine::Ads::Settings().failToLoad = true;
    SetMeta("HeartCount", "2");
    Press("StoreBtn");
    ASSERT_TRUE(WaitForScene("StoreScene"));
    Press("VideoHeartBtn");
    // Outlasts the retries, so the request has been given up before the other buttons are tried.
    RunFor(5);
    EXPECT_FALSE(Shown("AdPanel"));
    Press("AvatarsTab");
    Press("HintsTab");
    Press("BackBtn");
    ASSERT_TRUE(WaitForScene("MainScene"));
    Settle();
    // The second round shows that a request that came to nothing does not block the next one.
    for (int i = 0; i < 2; ++i) {
        Press("MoreHeartsBtn");
        Settle();
        RunFor(5);
        EXPECT_FALSE(Shown("AdPanel"));
    }
    Press("SlotBtn");
    Press("BoomBtn");
    EXPECT_EQ(Meta("HeartCount"), "2");
}

TEST_F(Ads, LeavingTheDuelForTheMenuShowsTheInterstitialFirst) {
    InMainMenu("ad_leaver");
    OpenFirstLevel();
    ASSERT_TRUE(WaitForScene("GameScene"));
    RunFor(1.1);
    bool left = false;
    // Replaces the step that leaves the duel with one that only notes it was called. The co_return
    // makes the lambda a coroutine, as the Task return type requires.
    AdsSystem::LeaveGame = [&]() -> Engine::Task<void> {
        left = true;
        co_return;
    };
    ASSERT_NE(AdsSystem::instance, nullptr);
    AdsSystem::instance->ShowBanner();  // what the online duel's home button runs
    RunFor(0.1);
    ASSERT_TRUE(Shown("AdPanel"));
    // The panel stays open for 3 seconds and the scene must not change: it is closing the
    // advertisement that leads on to the menu.
    RunFor(3);
    EXPECT_EQ(Rt().ActiveSceneName(), "GameScene");
    Press(Engine::InterstitialAd::CloseButtonName);
    ASSERT_TRUE(WaitForScene("MainScene"));
    EXPECT_TRUE(left);

    // Without an advertisement the player still gets to the menu, after the retries.
    Press("OfflineBtn");
    ASSERT_TRUE(WaitForScene("OfflineScene"));
    ASSERT_TRUE(RunUntil([&] { return Rt().Find("chapter-1") != nullptr; }));
    Press("chapter-1");
    ASSERT_TRUE(RunUntil([&] { return Rt().Find("ch1-lvl1") != nullptr; }));
    // Set before the level opens, so that a load begun in the duel fails.
    Engine::Ads::Settings().failToLoad = true;
    Press("ch1-lvl1");
    ASSERT_TRUE(WaitForScene("GameScene"));
    RunFor(0.1);
    AdsSystem::instance->ShowBanner();
    // The retries are still running after 3 seconds, so the duel is still on screen; the change to
    // the menu must come within the wait below.
    RunFor(3);
    EXPECT_EQ(Rt().ActiveSceneName(), "GameScene");
    ASSERT_TRUE(WaitForScene("MainScene", 3));
}

}  // namespace
}  // namespace AppTest
