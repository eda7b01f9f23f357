/*
 * Checks how values are handed to a scene: an Intent collects them by key, loading a scene with it
 * stores it in the holder, and static reads fetch them later, also after further loads. Reads fail
 * in two stages, first without a holder and then without an intent, while an unknown key just
 * reads as empty. The holder is reached through a static Instance, so each test clears it first.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "scenedata/SceneDataHolder.h"

using namespace DataHolder;

namespace {

class SceneDataHolderTest : public EngineTest::EngineFixture {
protected:
    void SetUp() override {
        SceneDataHolder::Instance = nullptr;
        assets.Write("scenes/A.json", R"({"objects":[{"name":"InA"}]})");
        assets.Write("scenes/B.json", R"({"objects":[{"name":"InB"}]})");
    }
};

TEST_F(SceneDataHolderTest, IntentKeepsTheLastValueAndComparesKeysExactly) {
    Intent intent;
    // any_cast needs the exact stored type, so the text goes in as std::string.
    intent.AddData("mode", std::string("offline"));
    intent.AddData("mode", std::string("online"));
    intent.AddData("maxPoint", 40);
    EXPECT_EQ(std::any_cast<std::string>(intent.GetData("mode")), "online");
    EXPECT_FALSE(intent.GetData("Mode").has_value());
    EXPECT_FALSE(intent.GetData("missing").has_value());
}

TEST_F(SceneDataHolderTest, GetValueBeforeAnyIntentFails) {
    try {
        SceneDataHolder::GetValue("mode");
        FAIL();
    } catch (const NullReferenceException& e) {
        EXPECT_STREQ(e.what(), "DataHolder wasn't initialized.");
    }
    // Adding the component alone is enough to register a holder, so the same read now fails for
    // want of an intent.
    runtime->CreateObject("Bare")->AddComponent<SceneDataHolder>();
    try {
        SceneDataHolder::GetValue("mode");
        FAIL();
    } catch (const NullReferenceException& e) {
        EXPECT_STREQ(e.what(), "intent wasn't set.");
    }
}

TEST_F(SceneDataHolderTest, TheIntentTravelsAndStaysForLaterLoads) {
    Intent intent;
    intent.AddData("LevelName", std::string("ch1-lvl1"));
    intent.AddData("eachStageTimer", 12.5f);
    SceneDataHolder::LoadSceneAsyncWithIntent("A", intent);
    runtime->RunFor(0.2);
    EXPECT_EQ(runtime->ActiveSceneName(), "A");
    EXPECT_EQ(SceneDataHolder::GetAs<std::string>("LevelName"), "ch1-lvl1");
    EXPECT_EQ(SceneDataHolder::GetAs<float>("eachStageTimer"), 12.5f);
    EXPECT_FALSE(SceneDataHolder::GetAs<int>("eachStageTimer").has_value()) << "typed reads check the type";
    // A plain load brings no intent of its own, so the earlier one must stay readable.
    runtime->LoadScene("B");
    EXPECT_NE(runtime->Find("[SceneDataHolder]"), nullptr) << "the holder survives scene loads";
    EXPECT_EQ(SceneDataHolder::GetAs<std::string>("LevelName"), "ch1-lvl1");
    EXPECT_FALSE(SceneDataHolder::GetValue("other").has_value());
}

}  // namespace
