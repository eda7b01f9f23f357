/*
 * Checks when component callbacks run and when scene loads and destruction take effect. Recorder
 * components write each callback into one shared journal, which the tests compare whole or search
 * for an entry. SetUp writes two small scene files and registers a function for each that attaches
 * a recorder, so loading a scene is enough to start the record. The tests then advance frames by
 * hand, which separates what happens at once from what waits for a frame.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Runtime.h"

using namespace Engine;

namespace {

// Kept outside the components so that entries outlive them: an OnDestroy line is read after its
// recorder is gone. SetUp empties it for each test.
std::vector<std::string> journal;

class Recorder : public Component {
public:
    explicit Recorder(std::string id) : id_(std::move(id)) {}
    void Awake() override { journal.push_back(id_ + ".Awake"); }
    void OnEnable() override { journal.push_back(id_ + ".OnEnable"); }
    void Start() override { journal.push_back(id_ + ".Start"); }
    void Update() override {
        // Only the first update is written, so the expected lists do not depend on how many frames
        // a test runs.
        if (updates_++ < 1) journal.push_back(id_ + ".Update");
    }
    void OnDisable() override { journal.push_back(id_ + ".OnDisable"); }
    void OnDestroy() override { journal.push_back(id_ + ".OnDestroy"); }

private:
    std::string id_;
    int updates_ = 0;
};

class LifecycleTest : public EngineTest::EngineFixture {
protected:
    void SetUp() override {
        journal.clear();
        assets.Write("scenes/First.json", R"({"objects":[{"name":"Root","children":[{"name":"A"}]}]})");
        assets.Write("scenes/Second.json", R"({"objects":[{"name":"Other"}]})");
        // The path must match the names in the JSON above, because the registered function looks
        // the object up in the scene built from that file.
        Runtime::RegisterScene("First", [](Scene& s) { s.Get("Root/A")->AddComponent<Recorder>("first"); });
        Runtime::RegisterScene("Second", [](Scene& s) { s.Get("Other")->AddComponent<Recorder>("second"); });
    }
};

TEST_F(LifecycleTest, StepsRunInOrderAcrossASceneLoad) {
    runtime->LoadScene("First");
    auto* keeper = runtime->CreateObject("Keeper");
    keeper->AddComponent<Recorder>("kept");
    runtime->DontDestroyOnLoad(keeper);
    runtime->Frame(0.1f);
    runtime->LoadScene("Second");
    runtime->Frame(0.1f);
    runtime->Frame(0.1f);

    // Awake and OnEnable come as a pair before the first frame, while Start waits for it and runs
    // just before the same component's first Update. The load destroys "first" without an
    // OnDisable entry. "kept" has neither an OnDestroy nor a second Awake, which shows that it
    // crossed the load untouched.
    const std::vector<std::string> expected = {
        "first.Awake",     "first.OnEnable", "kept.Awake",   "kept.OnEnable",   "first.Start",
        "first.Update",    "kept.Start",     "kept.Update",  "first.OnDestroy", "second.Awake",
        "second.OnEnable", "second.Start",   "second.Update"};
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(runtime->ActiveSceneName(), "Second");
    EXPECT_NE(runtime->Find("Keeper"), nullptr);
    EXPECT_EQ(runtime->Find("Root"), nullptr);
}

TEST_F(LifecycleTest, LoadRequestedDuringAFrameWaitsForTheFrameToEnd) {
    runtime->LoadScene("First");
    struct Loader : Component {
        void Update() override {
            Runtime::Current().LoadScene("Second");
            // This line still uses the component's own object after asking for the load. That
            // works only because the swap waits for the frame to end; an immediate one would
            // destroy the object under the running Update.
            journal.push_back(std::string("still here in ") + gameObject()->name());
        }
    };
    runtime->Find("Root")->AddComponent<Loader>();
    runtime->Frame(0.1f);
    EXPECT_EQ(runtime->ActiveSceneName(), "Second");
    EXPECT_NE(std::find(journal.begin(), journal.end(), "still here in Root"), journal.end());
}

TEST_F(LifecycleTest, AsyncLoadCompletesOnALaterFrame) {
    runtime->LoadScene("First");
    auto op = runtime->LoadSceneAsync("Second");
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(runtime->ActiveSceneName(), "First");
    // Two frames are allowed and the result is checked only after both, so the test does not fix
    // which of them completes the load.
    runtime->Frame(0.1f);
    runtime->Frame(0.1f);
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(runtime->ActiveSceneName(), "Second");
}

TEST_F(LifecycleTest, InactiveObjectsAwakeWhenFirstShown) {
    runtime->LoadScene("First");
    Object* a = runtime->Find("Root/A");
    a->SetActive(false);
    // Clearing after the deactivation leaves only later entries. The check below also accepts an
    // OnDisable of the scene's own recorder, but nothing from "late", which was added to an
    // inactive object.
    journal.clear();
    auto* late = a->AddComponent<Recorder>("late");
    (void)late;
    runtime->Frame(0.1f);
    EXPECT_TRUE(journal.empty() || journal == std::vector<std::string>{"first.OnDisable"});
    a->SetActive(true);
    runtime->Frame(0.1f);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "late.Awake"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "late.Start"), journal.end());
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrame) {
    runtime->LoadScene("First");
    struct SelfDestroyer : Component {
        void Update() override {
            Runtime::Current().Destroy(gameObject());
            // The object can still be asked about itself after Destroy: it is marked at once and
            // removed at the end of the frame. Its child A goes with it, hence the
            // "first.OnDestroy" entry.
            journal.push_back(gameObject()->IsDestroyed() ? "marked" : "alive");
        }
    };
    runtime->Find("Root")->AddComponent<SelfDestroyer>();
    runtime->Frame(0.1f);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "marked"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "first.OnDestroy"), journal.end());
    EXPECT_EQ(runtime->Find("Root"), nullptr);
}

TEST_F(LifecycleTest, InvokeDiesWithItsObject) {
    runtime->LoadScene("First");
    auto* r = runtime->Find("Root/A")->AddComponent<Recorder>("timer");
    int fired = 0;
    r->Invoke(1.0f, [&] { ++fired; });
    // The timer sits on A and it is the parent that is destroyed. Two seconds would be ample for
    // the one second call to fire if it were still pending.
    runtime->Destroy(runtime->Find("Root"));
    runtime->RunFor(2.0);
    EXPECT_EQ(fired, 0);
}

TEST_F(LifecycleTest, FindByNamePathAndTag) {
    assets.Write("scenes/Tree.json", R"({"objects":[
        {"name":"Canvas","tag":"Canvas","children":[
            {"name":"Panel","children":[{"name":"Button"}]},
            {"name":"Hidden","active":false,"children":[{"name":"Inner"}]}]}]})");
    runtime->LoadScene("Tree");
    EXPECT_NE(runtime->Find("Button"), nullptr);
    // A bare name is found at any depth here, and the full path from the root leads to the same
    // object.
    EXPECT_EQ(runtime->Find("Canvas/Panel/Button"), runtime->Find("Button"));
    EXPECT_EQ(runtime->Find("Inner"), nullptr) << "inactive objects are not found by name";
    EXPECT_NE(runtime->Find("Canvas")->Find("Hidden/Inner"), nullptr) << "a child path finds inactive ones";
    EXPECT_EQ(runtime->FindWithTag("Canvas"), runtime->Find("Canvas"));
}

}  // namespace
