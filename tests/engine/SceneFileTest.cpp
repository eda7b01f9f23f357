/*
 * Checks how JSON files become live objects: scenes with their components, templates and the
 * sprite catalogue. Each test writes its files into the fixture's assets folder and then loads
 * them through the runtime, so parsing and construction are tested together. Broken files must
 * raise a SceneError that tells where the fault is, and must leave the scene that was already
 * loaded in place.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Animator.h"
#include "engine/RectTransform.h"
#include "engine/Sprites.h"
#include "engine/Template.h"
#include "engine/Ui.h"

using namespace Engine;

namespace {

using SceneFileTest = EngineTest::EngineFixture;

TEST_F(SceneFileTest, ComponentsComeFromTheFile) {
    assets.Write("scenes/Menu.json", R"({"objects":[{"name":"Canvas","tag":"Canvas","children":[
        {"name":"Title","text":{"text":"سلام","fontSize":40,"align":"right"}},
        {"name":"Play","button":{"interactable":false},"image":{"sprite":"play","color":"#ff000080"}},
        {"name":"Timer","slider":{"min":0,"max":10,"value":4}},
        {"name":"Name","input":{"placeholder":"نام","characterLimit":5}},
        {"name":"Panel","animator":{"bools":{"Show":false},
            "effects":[{"param":"Show","target":"Box","show":true}]},
         "children":[{"name":"Box"}]}]}]})");
    runtime->LoadScene("Menu");
    EXPECT_EQ(runtime->Find("Title")->GetComponent<Text>()->text, "سلام");
    EXPECT_EQ(runtime->Find("Title")->GetComponent<Text>()->alignment, TextAlign::Right);
    EXPECT_FALSE(runtime->Find("Play")->GetComponent<Button>()->interactable);
    // The last pair of digits is the alpha: hexadecimal 80 is 128, so the value is 128 / 255,
    // about 0.502.
    EXPECT_NEAR(runtime->Find("Play")->GetComponent<Image>()->color.a, 128 / 255.0, 1e-6);
    EXPECT_EQ(runtime->Find("Timer")->GetComponent<Slider>()->value(), 4);
    EXPECT_EQ(runtime->Find("Name")->GetComponent<InputField>()->characterLimit, 5);
    EXPECT_EQ(runtime->Find("Box"), nullptr) << "the effect hides the box while Show is false";
    // The effect applies within this call: no frame runs before the box is looked up again.
    runtime->Find("Panel")->GetComponent<Animator>()->SetBool("Show", true);
    EXPECT_NE(runtime->Find("Box"), nullptr);
}

// Each row pairs a broken file with a part of the message it must cause. The nested row expects
// the path "A/B", so the reader has to keep track of the parents while it descends.
TEST_F(SceneFileTest, MalformedFilesNameTheFileAndTheObject) {
    struct Case {
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"{not json", "not valid JSON"},
        {R"({"objects":[{"text":{}}]})", "needs a non-empty \"name\""},
        {R"({"objects":[{"name":"A","children":[{"name":"B","rect":{"anchorMin":[1]}}]}]})",
         "object \"A/B\": \"anchorMin\" must be an array of 2 numbers"},
        {R"({"objects":[{"name":"A","text":{"align":"up"}}]})", "\"align\" must be"},
        {R"({"objects":{}})", "\"objects\" must be an array"},
    };
    for (const Case& c : cases) {
        // The same file name is reused for every row, so each load has to read the file again
        // rather than reuse an earlier result.
        assets.Write("scenes/Broken.json", c.content);
        try {
            runtime->LoadScene("Broken");
            // Reached only when no exception came. By default this records the failure and goes
            // on, so the remaining rows are still tried.
            ADD_FAILURE() << "loaded: " << c.content;
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find("scenes/Broken.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    try {
        runtime->LoadScene("Absent");
        ADD_FAILURE();
    } catch (const SceneError& e) {
        // A file that does not exist raises the same exception type and is named by the same
        // relative path.
        EXPECT_NE(std::string(e.what()).find("scenes/Absent.json"), std::string::npos);
    }
}

TEST_F(SceneFileTest, ABrokenSceneLeavesTheCurrentOne) {
    assets.Write("scenes/Good.json", R"({"objects":[{"name":"Stay"}]})");
    assets.Write("scenes/Bad.json", R"({"objects":[{"name":""}]})");
    runtime->LoadScene("Good");
    // The empty name is rejected before the current scene is taken down, so a failed load costs
    // nothing that was already there.
    EXPECT_THROW(runtime->LoadScene("Bad"), SceneError);
    EXPECT_EQ(runtime->ActiveSceneName(), "Good");
    EXPECT_NE(runtime->Find("Stay"), nullptr);
}

TEST_F(SceneFileTest, TemplatesAreClonedWithTheirSetup) {
    assets.Write("scenes/Cards.json", R"({"objects":[{"name":"Canvas"}],
        "templates":{"Card":{"name":"Card","children":[{"name":"Label","text":{"text":"?"}}]}}})");
    assets.Write("templates/Shared.json", R"({"name":"Shared","button":{}})");
    struct CardLabel : Component {
        Text* label = nullptr;
    };
    Template::RegisterSetup("Card", [](Object& root) {
        // The setup receives the root of the new copy and finds the label below it, so each copy
        // points to its own text. A pointer into the template or another copy would make the
        // change to "one" below appear in both.
        root.AddComponent<CardLabel>()->label = root.Find("Label")->GetComponent<Text>();
    });
    runtime->LoadScene("Cards");
    const Template* card = runtime->FindTemplate("Card");
    ASSERT_NE(card, nullptr);
    Object* a = runtime->Instantiate(*card, runtime->Find("Canvas"));
    Object* b = runtime->Instantiate(*card, runtime->Find("Canvas"));
    a->GetComponent<CardLabel>()->label->text = "one";
    EXPECT_EQ(b->GetComponent<CardLabel>()->label->text, "?");
    // Only the two copies count as children; the template itself is not placed under the canvas.
    EXPECT_EQ(runtime->Find("Canvas")->ChildCount(), 2u);
    // This template comes from its own file in the templates folder, yet the same lookup finds it
    // as the one written inside the scene.
    ASSERT_NE(runtime->FindTemplate("Shared"), nullptr);
    EXPECT_NE(runtime->Instantiate(*runtime->FindTemplate("Shared"))->GetComponent<Button>(), nullptr);
}

}  // namespace

namespace {

TEST_F(SceneFileTest, TheSpriteCatalogueGivesNativeSizes) {
    assets.Write("sprites/sprites.json",
                 R"({"sprites":{"heart":{"file":"heart.svg","width":128,"height":96}},"groups":[]})");
    // The fixture reloaded the sprites before this catalogue was written, so another reload is
    // needed to pick it up.
    Sprites::Reload();
    ASSERT_NE(Sprites::Find("heart"), nullptr);
    // The catalogue gives the file relative to its own folder, and the lookup returns it relative
    // to the assets folder.
    EXPECT_EQ(Sprites::Find("heart")->file, "sprites/heart.svg");
    EXPECT_EQ(Sprites::Names(), std::vector<std::string>{"heart"});
    auto* image = runtime->CreateObject("Icon")->AddComponent<Image>();
    image->sprite = "heart";
    image->SetNativeSize();
    EXPECT_EQ(image->rectTransform()->sizeDelta(), (Vector2{128, 96}));
    // A stretched picture keeps its centre and gets exactly its own size.
    image->rectTransform()->anchorMin = {0, 0};
    image->rectTransform()->anchorMax = {1, 0.5f};
    image->rectTransform()->offsetMin = {10, 0};
    image->rectTransform()->offsetMax = {30, 0};
    image->SetNativeSize();
    // Both anchors move to the midpoint of the old ones: (0 + 1) / 2 and (0 + 0.5) / 2.
    EXPECT_EQ(image->rectTransform()->anchorMin, (Vector2{0.5f, 0.25f}));
    EXPECT_EQ(image->rectTransform()->anchorMax, (Vector2{0.5f, 0.25f}));
    // The old horizontal offsets 10 and 30 have their centre at 20, and half of the width 128 on
    // each side gives -44 and 84. Vertically the centre is 0 and half of 96 gives -48 and 48.
    EXPECT_EQ(image->rectTransform()->offsetMin, (Vector2{-44, -48}));
    EXPECT_EQ(image->rectTransform()->offsetMax, (Vector2{84, 48}));
}

}  // namespace
