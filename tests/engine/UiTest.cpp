/*
 * Presses buttons and types into fields by object name through UiDriver, then checks what the
 * listeners and components saw. The last test swaps in a recording audio backend and reads back
 * its events.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Audio.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"

using namespace Engine;

namespace {

using UiTest = EngineTest::EngineFixture;

TEST_F(UiTest, ButtonListenersCanBeAddedRemovedAndCleared) {
    Object* o = runtime->CreateObject("Send");
    auto* button = o->AddComponent<Button>();
    int a = 0, b = 0;
    auto handle = button->onClick.AddListener([&] { ++a; });
    button->onClick.AddListener([&] { ++b; });
    UiDriver::Press("Send");
    button->onClick.RemoveListener(handle);
    // The first listener heard one press and the second heard both, hence 1 and 2.
    UiDriver::Press("Send");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    button->onClick.RemoveAllListeners();
    button->interactable = false;
    EXPECT_THROW(UiDriver::Press("Send"), std::runtime_error);
    o->SetActive(false);
    // TryPress reports a refused press by returning false where Press throws.
    EXPECT_FALSE(UiDriver::TryPress("Send"));
}

TEST_F(UiTest, InputFieldAppliesLimitAndContentType) {
    Object* o = runtime->CreateObject("Field");
    auto* field = o->AddComponent<InputField>();
    field->characterLimit = 4;
    // The limit counts characters, not bytes: the four letters kept here take eight bytes in
    // UTF-8.
    UiDriver::Type("Field", "سلام دنیا");
    EXPECT_EQ(field->text(), "سلام");
    field->Backspace();
    EXPECT_EQ(field->text(), "سلا");
    // Zero lifts the limit. The integer type then drops the letters one by one and keeps the
    // digits around them.
    field->characterLimit = 0;
    field->contentType = ContentType::IntegerNumber;
    UiDriver::Type("Field", "12ab3");
    EXPECT_EQ(field->text(), "123");
}

TEST_F(UiTest, SliderClampsAndNotifiesOnChange) {
    auto* slider = runtime->CreateObject("S")->AddComponent<Slider>();
    slider->maxValue = 10;
    std::vector<float> seen;
    slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    // 12 is clamped to 10 and reported, 10 again is no change and stays silent, and -1 is clamped
    // to 0 and reported.
    slider->SetValue(12);
    slider->SetValue(10);
    slider->SetValue(-1);
    EXPECT_EQ(seen, (std::vector<float>{10, 0}));
}

TEST_F(UiTest, AudioSourcesReachTheBackend) {
    auto backend = std::make_shared<RecordingAudioBackend>();
    Audio::SetBackend(backend);
    auto* source = runtime->CreateObject("Music")->AddComponent<AudioSource>();
    source->clip = "online";
    source->loop = true;
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    ASSERT_EQ(backend->Events().size(), 2u);
    EXPECT_EQ(backend->Events()[0].action, "play");
    EXPECT_EQ(backend->Events()[0].clip, "online");
    // The backend is set through a static call, so it is cleared here to keep it from carrying
    // over into later tests.
    Audio::SetBackend(nullptr);
}

}  // namespace
