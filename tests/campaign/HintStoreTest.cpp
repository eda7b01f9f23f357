// The hint purchase of the store panel against our web service, with the real feedback services.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ApiFixture.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "campaign/HeartStoreSystem.h"
#include "campaign/OfflineController.h"
#include "engine/Audio.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "ui/FeedbackServices.h"
#include "ui/MessageBoxesController.h"
#include "ui/NotifCard.h"

using namespace Brenvo;
using ApiRequests::UserApiRequests;
using Controllers::HeartStoreSystem;
using Controllers::MessageBoxesController;
using Controllers::OfflineController;

namespace {

// Runs the store panel on a small scene built in memory, buys through it and compares labels,
// notifications and sounds with what the web service holds. The constructor prepares assets,
// scene, sound recorder and player, then loads the scene, and the tests work on the panel through
// `store`. BuyHeartAsync ends either in a notification or in an open box, and payment follows only
// from the box's yes button. Requests started by a click are finished with Settle before the
// service's numbers are read.
class HintStoreTest : public ApiTest::ApiFixture {
protected:
    HintStoreTest() {
        // The copy has to exist before the scene is loaded. Without a recursive option,
        // std::filesystem::copy takes just the files directly inside the folder.
        std::filesystem::copy(std::string(BRENVO_SOURCE_ASSETS_DIR) + "/templates",
                              assets.path() + "/templates");
        assets.Write("scenes/StoreScene.json", R"({"objects":[{"name":"Canvas","tag":"Canvas","children":[
            {"name":"Count","text":{"text":""}},{"name":"Price","text":{"text":""}},
            {"name":"Hearts","text":{"text":""}},{"name":"Coins","text":{"text":""}}]}]})");
        // The set-up is registered before LoadScene because the scene file holds bare text
        // objects: the callback adds the panel and wires its four labels.
        Engine::Runtime::RegisterScene("StoreScene", [](Engine::Scene& scene) {
            Controllers::AddFeedbackServices();
            auto* store = scene.Get("Canvas")->AddComponent<HeartStoreSystem>();
            store->StoreHeartCount = scene.Get<Engine::Text>("Canvas/Count");
            store->StoreHeartPrice = scene.Get<Engine::Text>("Canvas/Price");
            store->heartCountLabel = scene.Get<Engine::Text>("Canvas/Hearts");
            store->CoinText = scene.Get<Engine::Text>("Canvas/Coins");
        });
        Engine::Prefs::SetString("efx", "True");
        // The recorder is shared with the audio system, so the fixture can still read the played
        // clips after handing it over.
        audio = std::make_shared<Engine::RecordingAudioBackend>();
        Engine::Audio::SetBackend(audio);

        NewPlayer("store_1");
        Await(OfflineController::CreateInstanceDataAsync());
        runtime->LoadScene("StoreScene");
        // A frame of length zero lets the components run without moving game time; Settle then
        // completes the requests they started, so the labels hold service values when a test
        // begins.
        runtime->Frame(0);
        Settle();
        store = HeartStoreSystem::instance;
    }
    // The backend is global and would otherwise carry this recorder into the next test.
    ~HintStoreTest() override { Engine::Audio::SetBackend(nullptr); }

    // Brings the player to exactly `target` coins. A surplus goes in one negative edit; a shortage
    // is paid in steps of at most 1000, so 500 to 3000 becomes 1000, 1000 and 500. When the
    // balance already matches, neither branch sends anything.
    void SetCoins(int target) {
        const int now = ServiceCoins();
        if (now > target) Await(UserApiRequests::EditCoin("تنظیم آزمایشی", target - now));
        // Coins are added only as a reward the service knows, up to what it pays: slot prizes here.
        for (int left = target - now; left > 0; left -= 1000)
            Await(UserApiRequests::EditCoin("ست شدن اشکال در کازینو ماشین", std::min(left, 1000)));
    }
    // Hidden cards are skipped, so comparing the whole result also proves that no further card is
    // on show.
    std::vector<std::string> ShownNotifications() {
        std::vector<std::string> texts;
        for (Engine::Object* o : runtime->FindAllByName("NotifCard"))
            if (o->ActiveInHierarchy())
                texts.push_back(o->GetComponent<Controllers::NotifCard>()->notifText->text);
        return texts;
    }
    // Gives null when the box is gone or merely hidden. The returned pointer does not keep the box
    // alive, so fetch it again after a click.
    Engine::Object* OpenBox() {
        auto box = MessageBoxesController::Instance->MessageInstance.lock();
        return box && box->ActiveInHierarchy() ? box.get() : nullptr;
    }
    std::string Text(const char* path) { return runtime->Find(path)->GetComponent<Engine::Text>()->text; }

    std::shared_ptr<Engine::RecordingAudioBackend> audio;
    HeartStoreSystem* store = nullptr;
};

// A hint costs 450 coins here: 2 make 900 and 100 make 45000. HeartCount is written directly, and
// the labels follow on the next frame.
TEST_F(HintStoreTest, PanelShowsCoinsHeartsAndTheClampedQuantity) {
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Text("Canvas/Coins"), std::to_string(ServiceCoins()));
    EXPECT_EQ(Text("Canvas/Hearts"), "5");
    EXPECT_EQ(Text("Canvas/Count"), "2");
    EXPECT_EQ(Text("Canvas/Price"), "900 سکه");

    store->HeartCount = 100;
    store->AddHeart();
    runtime->Frame(0);
    EXPECT_EQ(Text("Canvas/Count"), "100");
    EXPECT_EQ(Text("Canvas/Price"), "45000 سکه");
    store->HeartCount = 1;
    store->SubtractHeart();
    store->SubtractHeart();
    runtime->Frame(0);
    EXPECT_EQ(Text("Canvas/Count"), "1");
    // No button is pressed here, so the frame itself must bring the stored value back into range,
    // not just the label.
    store->HeartCount = -7;
    runtime->Frame(0);
    EXPECT_EQ(store->HeartCount, 1);
}

// Three hints cost 1350, so 1349 is one coin short: the refusal comes before any box opens, and
// the 3 hints the player starts with stay.
TEST_F(HintStoreTest, NotEnoughCoinsBuysNothing) {
    SetCoins(1349);
    store->HeartCount = 3;
    Await(store->BuyHeartAsync());
    EXPECT_EQ(ShownNotifications(), std::vector<std::string>{"سکه شما کافی نمی‌باشد"});
    EXPECT_EQ(OpenBox(), nullptr);
    Settle();
    EXPECT_EQ(ServiceCoins(), 1349);
    EXPECT_EQ(Meta("help"), "3");
}

// The balance equals the price exactly, which must be enough: 1350 coins go to 0 and the hints
// from 3 to 6.
TEST_F(HintStoreTest, ConfirmedPurchasePaysAndAddsTheHints) {
    SetCoins(1350);
    store->HeartCount = 3;
    Await(store->BuyHeartAsync());
    Engine::Object* box = OpenBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->FindDeep("Text")->GetComponent<Engine::Text>()->text, "مطمئنی 1350 سکه پرداخت بشه؟  ");

    // "No" closes the box and nothing changes.
    box->FindDeep("NoBtn")->GetComponent<Engine::Button>()->Click();
    EXPECT_EQ(OpenBox(), nullptr);
    Settle();
    EXPECT_EQ(ServiceCoins(), 1350);

    Await(store->BuyHeartAsync());
    OpenBox()->FindDeep("YesBtn")->GetComponent<Engine::Button>()->Click();
    EXPECT_EQ(OpenBox(), nullptr);
    Settle();
    EXPECT_EQ(ServiceCoins(), 0);
    EXPECT_EQ(Meta("help"), "6");
    const auto shown = ShownNotifications();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "3 راهنما به شما اضافه شد"), shown.end());
    const auto clips = audio->PlayedClips();
    EXPECT_NE(std::find(clips.begin(), clips.end(), "success"), clips.end());
    // The display is refreshed after the service has applied the change.
    EXPECT_EQ(Text("Canvas/Coins"), "0");
}

TEST_F(HintStoreTest, AQuantityBeyondTheLimitsInSceneDataBuysTheNearestLimit) {
    struct Case {
        int set, bought;
    };
    // Both cases run on one player, so the expected hints add up: from 3, the upper limit of 100
    // gives 103 and the lower limit of 1 gives 104.
    int hints = std::stoi(Meta("help"));
    for (const Case& c :
         {Case{500, HeartStoreSystem::MaxQuantity}, Case{-4, HeartStoreSystem::MinQuantity}}) {
        SCOPED_TRACE(c.set);
        const int cost = c.bought * HeartStoreSystem::HintPrice;
        SetCoins(cost);
        store->HeartCount = c.set;  // no frame runs in between to clamp it for the display
        Await(store->BuyHeartAsync());
        Engine::Object* box = OpenBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->FindDeep("Text")->GetComponent<Engine::Text>()->text,
                  "مطمئنی " + std::to_string(cost) + " سکه پرداخت بشه؟  ");
        box->FindDeep("YesBtn")->GetComponent<Engine::Button>()->Click();
        Settle();
        hints += c.bought;
        EXPECT_EQ(ServiceCoins(), 0);
        EXPECT_EQ(Meta("help"), std::to_string(hints));
    }
}

}  // namespace
