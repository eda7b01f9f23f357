// The word keyboard of the real duel screen: typing, deleting, turn switches and letter choice.

#include <gtest/gtest.h>

#include "DuelFixture.h"
#include "core/Keyboard/LetterTyper.h"
#include "engine/Strings.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "scenedata/SceneDataHolder.h"

namespace DuelTest {
namespace {

using Brenvo::Controllers::LetterTyper;

// Fixture for driving the real duel keyboard through its live key objects. The helpers scan
// Keyboard().letters on each call, so they reflect the current signs and enabled state, and a test
// must have called StartDuel before using them.
class KeyboardTest : public DuelFixture {
protected:
    // Matches on the first UTF-16 unit of the argument, which must therefore not be empty. Space
    // and backspace are skipped before their LetterSign is compared. The match uses the sign a key
    // carries now, so a key whose LetterSign is changed is no longer found under its old letter.
    LetterTyper* Key(std::u16string_view letter) const {
        for (LetterTyper* k : Keyboard().letters)
            if (!k->isSpace && !k->isBackspace && k->LetterSign == letter[0]) return k;
        return nullptr;
    }
    LetterTyper* Backspace() const {
        for (LetterTyper* k : Keyboard().letters)
            if (k->isBackspace) return k;
        return nullptr;
    }
    // Lists the enabled keys in keyboard order, with space written as '_' so it can be told from a
    // letter. Backspace is left out, so an empty result says nothing about it, and a fully enabled
    // keyboard gives letters.size() - 1.
    std::u16string EnabledLetters() const {
        std::u16string out;
        for (LetterTyper* k : Keyboard().letters)
            if (k->Interactable() && !k->isBackspace) out += k->isSpace ? u'_' : k->LetterSign;
        return out;
    }
};

TEST_F(KeyboardTest, OneKeyPerLetterPlusSpaceAndBackspace) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    const std::u16string persian = u"ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهیآ";
    const std::u16string hamza = u"ءأؤئ";
    for (char16_t c : persian) {
        // ASSERT ends the test on a missing key, before the next line would dereference null. The
        // letter is printed as its numeric code.
        ASSERT_NE(Key(std::u16string(1, c)), nullptr) << int(c);
        EXPECT_EQ(Key(std::u16string(1, c))->layer, 0) << int(c);
    }
    for (char16_t c : hamza) {
        ASSERT_NE(Key(std::u16string(1, c)), nullptr) << int(c);
        EXPECT_EQ(Key(std::u16string(1, c))->layer, 1) << int(c);
    }
    // The 2 stands for space and backspace. Since each listed letter was found above, a surplus or
    // doubled key shows up here as a wrong total.
    EXPECT_EQ(Keyboard().letters.size(), persian.size() + hamza.size() + 2);
    EXPECT_NE(Keyboard().SpaceKey(), nullptr);
    EXPECT_NE(Backspace(), nullptr);
}

TEST_F(KeyboardTest, KeysBuildTheWordShownOnTheEntryLine) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    // Drops sounds played during start-up, so the click counts below begin at zero.
    audio->Clear();
    PressKey(u"س");
    PressKey(u"ی");
    Press("Canvas/MainPanel/Keyboard/SpaceKey");
    PressKey(u"ب");
    EXPECT_EQ(Keyboard().CurrentWord(), u"سی ب");
    EXPECT_EQ(EntryLine(), "سی ب");
    Press("Canvas/MainPanel/Keyboard/BackspaceKey");
    EXPECT_EQ(Keyboard().CurrentWord(), u"سی ");
    // Three letters, one space and one backspace make five clicks.
    EXPECT_EQ(Played("KeyboardBtnClick"), 5u);

    Keyboard().CurrentWord(u"");
    Press("Canvas/MainPanel/Keyboard/BackspaceKey");
    EXPECT_EQ(Keyboard().CurrentWord(), u"");
    // The count carries on from the five above, so this press is the sixth.
    EXPECT_EQ(Played("KeyboardBtnClick"), 6u) << "backspace on an empty entry still clicks";
}

TEST_F(KeyboardTest, KeysAppendAfterThePrefilledStartLetterWhichIsDrawnAsPartOfTheWord) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    // One row: a word the duel writes first, the keys pressed after it, and the expected word with
    // its count of start-colour letters. In the last row ف grows to فنف, and two backspaces bring
    // it back to ف with lead still 1. In the row starting with '<' the pre-filled letter is
    // deleted, so the same letter typed again counts 0.
    struct Case {
        const char16_t* prefilled;  // what the duel wrote, "" for nothing
        const char16_t* typed;      // keys pressed; '<' is backspace
        const char16_t* expected;
        int lead;  // letters drawn in the start-letter colour
    };
    const Case cases[] = {
        {u"ف", u"نر", u"فنر", 1},  // only the rest typed
        {u"ب", u"بر", u"ببر", 1},  // words that begin with a doubled letter
        {u"س", u"ست", u"سست", 1},  //
        {u"ش", u"شدانگ", u"ششدانگ", 1}, {u"م", u"مارست", u"ممارست", 1},
        {u"ف", u"<فنر", u"فنر", 0},  // removed and typed again: the player's own letter
        {u"", u"ففن", u"ففن", 0},    // nothing pre-filled
        {u"ف", u"نف<<", u"ف", 1},
    };
    for (const Case& c : cases) {
        // The rows share one duel, so this write must replace both the word and the lead count
        // left by the row before.
        Keyboard().CurrentWord(c.prefilled);
        for (const char16_t* k = c.typed; *k; ++k) {
            if (*k == u'<')
                Press("Canvas/MainPanel/Keyboard/BackspaceKey");
            else
                PressKey(std::u16string(1, *k));
        }
        const std::string trace = Engine::Utf16ToUtf8(c.prefilled) + " + " + Engine::Utf16ToUtf8(c.typed);
        EXPECT_EQ(Engine::Utf16ToUtf8(Keyboard().CurrentWord()), Engine::Utf16ToUtf8(c.expected)) << trace;
        EXPECT_EQ(EntryLine(), Engine::Utf16ToUtf8(c.expected)) << trace;
        EXPECT_EQ(Keyboard().TextHolder->leadLetters, c.lead) << trace;
    }
    EXPECT_EQ(Keyboard().TextHolder->leadColor, KeyboardController::StartLetterColor);
}

TEST_F(KeyboardTest, ExcludedLettersStayOffOnThePlayersTurn) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"ExcludedChars", std::vector<char16_t>{u'ب', u'پ'}}}));
    EXPECT_FALSE(Key(u"ب")->Interactable());
    EXPECT_FALSE(Key(u"پ")->Interactable());
    // The three missing are the two excluded letters and backspace, which EnabledLetters never
    // lists.
    EXPECT_EQ(EnabledLetters().size(), Keyboard().letters.size() - 3) << "all others, space included";

    Duel().CheckKeyboard(TurnSelection::Other);
    EXPECT_EQ(EnabledLetters(), u"");
    // Coming back from the other side's turn must apply the level's exclusions again, not simply
    // enable every key.
    Duel().CheckKeyboard(TurnSelection::Mine);
    EXPECT_FALSE(Key(u"ب")->Interactable());
    EXPECT_FALSE(Key(u"پ")->Interactable());
    EXPECT_TRUE(Key(u"ت")->Interactable());

    // The list passed here replaces the level's exclusions instead of adding to them: ت goes off
    // while ب comes back on.
    Keyboard().EnableKeyboard(true, std::vector<char16_t>{u'ت'});
    EXPECT_FALSE(Key(u"ت")->Interactable());
    EXPECT_TRUE(Key(u"ب")->Interactable()) << "the online switch takes its own letters";
    // With no list nothing is excluded, so only the unlisted backspace separates the two counts.
    Keyboard().EnableKeyboard(true, std::nullopt);
    EXPECT_EQ(EnabledLetters().size(), Keyboard().letters.size() - 1);
    Keyboard().DisableKeyboard();
    EXPECT_EQ(EnabledLetters(), u"");
}

TEST_F(KeyboardTest, ShowingAChosenLetterLeavesOnlyItsKey) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    Keyboard().EnableKeyboardButtons({u'س'});
    EXPECT_EQ(EnabledLetters(), u"س");
    Keyboard().EnableKeyboardButtons({u' '});
    // An enabled space key would appear here as '_'.
    EXPECT_EQ(EnabledLetters(), u"") << "a chosen space shows no key";
}

TEST_F(KeyboardTest, SecondFormIsTypedOfflineAndTheFirstOnline) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    // The key is looked up before its LetterSign changes and is then clicked through this pointer,
    // because Key(u"ی") would no longer find it.
    LetterTyper* ye = Key(u"ی");
    ye->hasRisk = true;
    ye->LetterSign = u'\u064A';
    ye->NewLetterSign = u'\u06CC';
    Keyboard().CurrentWord(u"");
    ye->btn->Click();
    EXPECT_EQ(Keyboard().CurrentWord(), u"\u06CC");

    // The intent changes without restarting the duel, so the mode has to be read at the time of
    // the click. The word is not cleared either: the second click appends LetterSign after the
    // NewLetterSign typed first.
    DataHolder::Intent online;
    online.AddData("mode", std::string("online"));
    DataHolder::SceneDataHolder::SetIntent(online);
    ye->btn->Click();
    EXPECT_EQ(Keyboard().CurrentWord(), u"\u06CC\u064A");
}

TEST_F(KeyboardTest, TheLayerKeySwapsTheLettersForTheHamzaForms) {
    StartDuel(LevelIntent(offlineGameMode::NoLimit, {{"ExcludedChars", std::vector<char16_t>{u'ؤ'}}}));
    const auto shown = [](std::string_view key) {
        return Engine::UiDriver::IsShown("Canvas/MainPanel/Keyboard/" + std::string(key));
    };
    EXPECT_TRUE(shown("Key_ت"));
    EXPECT_FALSE(shown("Key_أ")) << "the hamza forms wait behind the layer key";
    // The label shows the layer the key leads to, not the one on display.
    EXPECT_EQ(Keyboard().LayerLabel->text, "ء أ ؤ");

    // The word is built across both layers, ت first, then أ, then ثیر, which shows that switching
    // layers keeps the entry.
    Keyboard().CurrentWord(u"ت");
    Press("Canvas/MainPanel/Keyboard/LayerKey");
    EXPECT_EQ(Keyboard().Layer(), 1);
    EXPECT_FALSE(shown("Key_ت"));
    EXPECT_TRUE(shown("Key_أ"));
    EXPECT_TRUE(shown("SpaceKey") && shown("BackspaceKey")) << "space and backspace are on both layers";
    EXPECT_EQ(Keyboard().LayerLabel->text, "ا ب پ");
    PressKey(u"أ");
    EXPECT_FALSE(Key(u"ؤ")->Interactable()) << "an excluded hamza form is off on its layer too";
    Press("Canvas/MainPanel/Keyboard/LayerKey");
    EXPECT_EQ(Keyboard().Layer(), 0);
    for (const char16_t c : std::u16string_view(u"ثیر")) PressKey(std::u16string(1, c));
    EXPECT_EQ(Keyboard().CurrentWord(), u"تأثیر");

    // The turn switch reaches hidden keys: on the other side's turn they are off on both layers.
    Duel().CheckKeyboard(TurnSelection::Other);
    EXPECT_FALSE(Key(u"ء")->Interactable());
    Duel().CheckKeyboard(TurnSelection::Mine);
    // Layer 0 is showing, so this key is hidden yet enabled: visibility and enabled state are
    // separate.
    EXPECT_TRUE(Key(u"ء")->Interactable());
}

TEST_F(KeyboardTest, AHamzaFormIsNeverAChosenStartLetter) {
    StartDuel(LevelIntent(offlineGameMode::LimitNextLetter));
    // Starting on the hamza layer makes the Layer() check below meaningful, since the choice
    // itself must switch back to 0.
    Press("Canvas/MainPanel/Keyboard/LayerKey");
    Duel().ChangeToChooseNextChar();
    EXPECT_EQ(Keyboard().Layer(), 0) << "the choice is shown on the letters";
    for (const char16_t c : std::u16string_view(u"ءأؤئ"))
        EXPECT_FALSE(Key(std::u16string(1, c))->Interactable());
    EXPECT_TRUE(Key(u"ا")->Interactable());
}

TEST_F(KeyboardTest, LetterChoiceModeChoosesInsteadOfTyping) {
    StartDuel(LevelIntent(offlineGameMode::LimitNextLetter));
    // A known start letter, different from the ر chosen later, lets the test tell a kept value
    // from a changed one.
    Duel()._firstChar = u'ن';
    Keyboard().CurrentWord(u"نا");
    Duel().ChangeToChooseNextChar();
    EXPECT_FALSE(Board().SendBtn->interactable);
    EXPECT_FALSE(Backspace()->Interactable()) << "nothing to delete while a letter is chosen";
    Backspace()->btn->Click();
    EXPECT_EQ(Keyboard().CurrentWord(), u"نا") << "backspace neither deletes";
    EXPECT_EQ(Duel()._firstChar, u'ن') << "nor chooses";

    PressKey(u"ر");
    EXPECT_EQ(Duel()._firstChar, u'ر');
    EXPECT_EQ(Keyboard().CurrentWord(), u"نا");
    // Once a letter is chosen, its key alone stays enabled.
    EXPECT_EQ(EnabledLetters(), u"ر");

    // Giving the player the turn ends the choice, so the same ر key now appends to نا instead of
    // setting _firstChar.
    Duel().CheckKeyboard(TurnSelection::Mine);
    EXPECT_TRUE(Backspace()->Interactable()) << "back to typing";
    PressKey(u"ر");
    EXPECT_EQ(Keyboard().CurrentWord(), u"نار") << "back to typing";
}

}  // namespace
}  // namespace DuelTest
