// The word check, the computer's pick and the hint search on the rule state alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "LiteralRules.h"
#include "core/Hints/HintSearch.h"
#include "core/Rules/WordRules.h"
#include "engine/Strings.h"
#include "wordrules/ChainLetter.h"
#include "wordrules/WordText.h"

namespace {

using Brenvo::Rules::WordList;
using Brenvo::Rules::WordRules;

// Builds a rule state in which only the word list is set. The other rules keep the defaults of
// WordRules, so a test that needs a start letter, a minimum or excluded letters assigns those
// fields itself afterwards.
WordRules Rules(std::vector<std::u16string> words) {
    WordRules r;
    r.selectedWords = WordList(std::move(words));
    return r;
}

TEST(WordRulesTest, FirstWordIsFreeAndFixesTheChain) {
    WordRules r = Rules({u"سیب", u"باران", u"نان", u"بز"});
    // The refused word must leave the chain open: سیب is accepted next although it shares no
    // letter rule with it. Its last letter ب then becomes the start letter, which rules out نان
    // and lets باران in.
    EXPECT_FALSE(r.CheckWord(u"موز", false)) << "not in the list";
    EXPECT_TRUE(r.CheckWord(u"سیب", false));
    EXPECT_EQ(r._firstChar, u'ب');
    EXPECT_FALSE(r.CheckWord(u"نان", false)) << "does not start with ب";
    EXPECT_TRUE(r.CheckWord(u"باران", false));
    EXPECT_EQ(r._firstChar, u'ن');
    // The refused calls ran with false as well, so this also shows that a refusal records nothing.
    EXPECT_EQ(r.usedWords.Words(), (std::vector<std::u16string>{u"سیب", u"باران"}));
}

// No word begins with a hamza form, so a word ending in one hands on a letter words do begin with.
TEST(WordRulesTest, AHamzaAtTheEndHandsOnALetterOfTheFirstLayer) {
    // A closing hamza on its own is dropped and the letter before it counts, so جزء gives ز. A
    // hamza sitting on a carrier gives the plain carrier, so مبدأ gives ا. Both steps meet in بأء.
    // When no letter is left the result is 0, which means no start letter.
    const struct {
        const char16_t* word;
        char16_t next;
    } cases[] = {
        {u"جزء", u'ز'},  {u"شیء", u'ی'},  {u"وضوء", u'و'}, {u"اجزاء", u'ا'}, {u"مبدأ", u'ا'},
        {u"لؤلؤ", u'و'}, {u"ملجئ", u'ی'}, {u"سؤال", u'ل'}, {u"تأثیر", u'ر'}, {u"بأء", u'ا'},
        {u"ء", 0},       {u"ءء", 0},      {u"", 0},        {u"سیب", u'ب'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Brenvo::Rules::HandOnLetter(c.word), c.next) << Engine::Utf16ToUtf8(c.word);
        // Each word gets a fresh state, since the chain letter left by the word before would
        // refuse most of the others.
        WordRules r = Rules({c.word});
        // The empty word is tested on HandOnLetter alone, because CheckWord would not accept it
        // and the assertion below expects acceptance.
        if (std::u16string_view(c.word).empty()) continue;
        ASSERT_TRUE(r.CheckWord(c.word, false)) << Engine::Utf16ToUtf8(c.word);
        EXPECT_EQ(r._firstChar, c.next) << "the duel's chain, " << Engine::Utf16ToUtf8(c.word);
    }
}

TEST(WordRulesTest, JudgeNamesTheFirstRuleARefusedWordBreaks) {
    using Brenvo::Rules::Refusal;
    WordRules r = Rules({u"سیب", u"باران", u"بز", u"برف", u"نان"});
    r._excludedChars = std::vector<char16_t>{u'ف'};
    ASSERT_TRUE(r.CheckWord(u"سیب", false));  // the next word starts with ب
    struct Case {
        const char16_t* word;
        Refusal expected;
    };
    // The order of the rules shows where a word breaks more than one. سیب is already played and
    // also starts with the wrong letter, and WrongStart is reported. برف is in the list and starts
    // with ب, so its ف is the one thing against it.
    const Case cases[] = {
        {u"باران", Refusal::None},     {u" باران ", Refusal::None},  // trimmed as CheckWord trims
        {u"نان", Refusal::WrongStart}, {u"بلبل", Refusal::NotInList}, {u"برف", Refusal::ExcludedLetter},
        {u"ب", Refusal::TooShort},     {u"", Refusal::TooShort},      {u"سیب", Refusal::WrongStart},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.Judge(c.word), c.expected) << Engine::Utf16ToUtf8(c.word);
        // Judge and CheckWord must agree on whether a word passes. The check runs with true so
        // that باران is not recorded, which would change the verdict on the cases after it.
        EXPECT_EQ(r.CheckWord(c.word, true), c.expected == Refusal::None) << Engine::Utf16ToUtf8(c.word);
    }
    // Without a start letter the rule that hid the repetition no longer applies, so the same word
    // is now refused as already played.
    r._firstChar = 0;
    EXPECT_EQ(r.Judge(u"سیب"), Refusal::AlreadyPlayed);
    r.wordCountLimit = 4;
    // بلب is not in the list either, but with three letters against a minimum of four it is
    // reported as too short. بز has two letters and still passes, so the minimum alone refuses
    // nothing here.
    EXPECT_EQ(r.Judge(u"بلب"), Refusal::TooShort) << "refused and under the level's minimum";
    EXPECT_EQ(r.Judge(u"بز"), Refusal::None) << "the minimum is the send button's rule, not the check's";
}

// نان starts and ends with ن, so after it is played the chain letter still fits it. The second
// refusal can therefore come from the played words alone.
TEST(WordRulesTest, RejectsWordsPlayedByEitherSide) {
    WordRules r = Rules({u"نان", u"نور", u"رنگ"});
    ASSERT_TRUE(r.CheckWord(u"نان", false));
    EXPECT_FALSE(r.CheckWord(u"نان", false)) << "right start letter, but already played";
    EXPECT_TRUE(r.CheckWord(u"نور", false));
}

TEST(WordRulesTest, TrimsTheWordBeforeEveryCheck) {
    WordRules r = Rules({u"سیب", u"بز"});
    EXPECT_TRUE(r.CheckWord(u"  سیب\t", false));
    // The trimmed form is what gets stored. Storing the raw text would let the same word through
    // again with different spaces around it.
    EXPECT_EQ(r.usedWords.back(), u"سیب");
    EXPECT_FALSE(r.CheckWord(u" سیب ", false));
    EXPECT_TRUE(r.CheckWord(u"\u00a0بز ", false)) << "no-break space is white space too";
    // The zero-width non-joiner belongs to Persian words and is not trimmed.
    WordRules z = Rules({u"می\u200cروم"});
    // The listed word holds the same non-joiner inside, so the extra one at the front is what
    // makes the two differ.
    EXPECT_FALSE(z.CheckWord(u"\u200cمی\u200cروم", true));
}

TEST(WordRulesTest, ExcludedLetters) {
    struct Case {
        std::optional<std::vector<char16_t>> excluded;
        std::u16string word;
        bool accepted;
    };
    // No value and an empty list both mean that nothing is excluded. Otherwise one hit anywhere in
    // the word is enough: پ is not in سیب, but ی is, and the word is refused.
    const Case cases[] = {
        {std::nullopt, u"سیب", true},
        {std::vector<char16_t>{}, u"سیب", true},
        {std::vector<char16_t>{u'ب'}, u"سیب", false},
        {std::vector<char16_t>{u'پ', u'ی'}, u"سیب", false},
        {std::vector<char16_t>{u'پ', u'ژ'}, u"سیب", true},
    };
    for (const Case& c : cases) {
        WordRules r = Rules({u"سیب"});
        r._excludedChars = c.excluded;
        EXPECT_EQ(r.CheckWord(c.word, false), c.accepted) << r.usedWords.size();
    }
}

TEST(WordRulesTest, FixedStartEndAndPrefixRules) {
    WordRules r = Rules({u"سیب", u"سرباز", u"سبز", u"باران"});
    // سیب ends in ب, which would normally become the next start letter. The fixed letter takes its
    // place.
    r._startChar = u'س';
    ASSERT_TRUE(r.CheckWord(u"سیب", false));
    EXPECT_EQ(r._firstChar, u'س') << "the fixed start letter stays after every word";
    EXPECT_FALSE(r.CheckWord(u"باران", true));
    r._endChar = u'ز';
    r._startWordConstant = u"سر";
    // سبز satisfies the start letter and the end letter, which leaves the prefix as the reason for
    // the refusal. سرباز meets all three rules.
    EXPECT_FALSE(r.CheckWord(u"سبز", true)) << "lacks the prefix";
    EXPECT_TRUE(r.CheckWord(u"سرباز", true));
    r._startWordConstant = u"سیبس";
    EXPECT_FALSE(r.CheckWord(u"سبز", true)) << "shorter than the prefix";
}

TEST(WordRulesTest, JustCheckChangesNothing) {
    WordRules r = Rules({u"سیب", u"بز"});
    ASSERT_TRUE(r.CheckWord(u"سیب", false));
    EXPECT_TRUE(r.CheckWord(u"بز", true));
    EXPECT_FALSE(r.CheckWord(u"سیب", true));
    EXPECT_EQ(r.usedWords.size(), 1u);
    EXPECT_EQ(r._firstChar, u'ب');
}

// Random duel states over a list with the awkward entries a published list may hold: duplicates,
// one-letter words, words with white space at an end, and more distinct letters than mask bits.
TEST(WordRulesTest, IndexedSearchesAgreeWithTheLiteralRules) {
    // The seed is fixed so that a failing round can be run again with the same draws.
    std::mt19937 rng(11);
    std::vector<std::u16string> pool;
    const std::u16string letters = u"ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهیآ";
    std::u16string alphabet = letters;
    for (char16_t c = u'a'; c <= u'z'; ++c) alphabet += c;  // > 63 distinct letters
    for (int i = 0; i < 600; ++i) {
        std::u16string w;
        const int n = 1 + static_cast<int>(rng() % 6);
        // First letters come from the first six of the alphabet, the same six the start letter is
        // drawn from below. Many words thus share a start, and the searches have real candidates
        // to choose between.
        for (int k = 0; k < n; ++k) w += alphabet[rng() % (k == 0 ? 6 : alphabet.size())];
        pool.push_back(w);
    }
    pool.push_back(u" اب");
    pool.push_back(u"اب ");
    pool.push_back(u"اب");
    pool.push_back(u"اب");

    for (int round = 0; round < 300; ++round) {
        // Both searches go by list order, so each round tests a new one. The literal side points
        // at the pool itself while the fast side holds its own list, so the pool must not change
        // again before the round ends.
        std::shuffle(pool.begin(), pool.end(), rng);
        DuelBaseline::LiteralRules literal;
        literal.selected = &pool;
        WordRules fast = Rules(pool);
        for (int u = 0; u < static_cast<int>(rng() % 40); ++u) {
            const auto& w = pool[rng() % pool.size()];
            // Words enter the literal side's played list only when the fast side accepts them, and
            // trimmed, as CheckWord stores them. Both sides then start the searches from the same
            // played words.
            if (fast.CheckWord(w, false)) literal.used.push_back(std::u16string(Brenvo::Rules::Trim(w)));
        }
        const char16_t start = rng() % 5 == 0 ? char16_t{0} : alphabet[rng() % 6];
        // This overwrites the chain letter that the accepted words left behind, on both sides
        // alike.
        fast._firstChar = literal.firstChar = start;
        if (rng() % 2) {
            std::vector<char16_t> ex;
            for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k)
                ex.push_back(alphabet[rng() % alphabet.size()]);
            fast._excludedChars = literal.excluded = ex;
        }
        fast.wordCountLimit = literal.limit = rng() % 3 == 0 ? static_cast<float>(1 + rng() % 4) : -1.0f;
        const bool hard = rng() % 2;
        const int previous = rng() % 4 == 0 ? -1 : static_cast<int>(1 + rng() % 5);

        const auto expected = literal.OpponentWord(hard, previous);
        const auto got = fast.FindOpponentWord(hard, previous);
        ASSERT_EQ(got.has_value(), expected.has_value()) << "round " << round;
        if (got) {
            // The fast search returns a position in the list and the literal one a word. Comparing
            // the words keeps duplicates from mattering.
            EXPECT_EQ(fast.selectedWords[*got], *expected) << "round " << round;
        }
        // With a start of 0 this passes a string of one null character, not an empty one. The
        // search has to read it as no start letter.
        EXPECT_EQ(fast.FindHintWord(std::u16string(1, start)), literal.Hint(start)) << "round " << round;
    }
}

TEST(WordRulesTest, ComputerPickFollowsTheListOrderAndTheLengthCap) {
    WordRules r = Rules({u"بادام", u"بز", u"بستنی", u"باران", u"برف"});
    r._firstChar = u'ب';
    // A pick does not mark its word as played, so the calls here can return the same word again.
    EXPECT_EQ(r.selectedWords[*r.FindOpponentWord(false, -1)], u"بادام") << "first in the duel's order";
    EXPECT_EQ(r.selectedWords[*r.FindOpponentWord(false, 3)], u"بز") << "easy: no longer than the last word";
    EXPECT_EQ(r.selectedWords[*r.FindOpponentWord(true, 3)], u"بادام") << "hard: any length";
    r.wordCountLimit = 4;
    // The cap of 3 removes the three five-letter words that start with ب, and the minimum of 4
    // removes بز and برف.
    EXPECT_FALSE(r.FindOpponentWord(false, 3).has_value()) << "the minimum and the cap leave nothing";
    r._excludedChars = std::vector<char16_t>{u'د'};
    // د takes out بادام and the minimum takes out بز, so بستنی is the next in list order.
    EXPECT_EQ(r.selectedWords[*r.FindOpponentWord(true, 3)], u"بستنی");
}

TEST(HintSearchTest, SkipsPlayedExcludedAndShortWords) {
    const WordList words({u"ب", u"بز", u"برف", u"باران", u"بستنی", u"بادام"});
    Brenvo::Rules::WordSet used{u"بستنی"};
    const std::vector<char16_t> noBe{u'ب'};
    struct Case {
        std::optional<std::vector<char16_t>> excluded;
        float limit;
        std::u16string start, expected;
    };
    // A limit of -1 means no minimum, and an empty result means no hint. With ب excluded every
    // word in the list falls away, the one-letter word included.
    const Case cases[] = {
        {std::nullopt, -1, u"ب", u"بز"},    // a one-letter word is kept only until a longer one
        {std::nullopt, 4, u"ب", u"باران"},  // at least four letters
        {std::nullopt, 9, u"ب", u""},
        {noBe, -1, u"ب", u""},
        {std::vector<char16_t>{u'ز'}, -1, u"ب", u"برف"},
        {std::nullopt, -1, std::u16string(1, u'\0'), u"بز"},  // no start letter yet
        {std::nullopt, -1, u" ", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Brenvo::Hints::FindHintWord(words, used, c.excluded, c.limit, c.start), c.expected);
    // A one-letter word is a fallback that a later one replaces: ب is kept first, then پ, and no
    // longer word ends the search.
    EXPECT_EQ(Brenvo::Hints::FindHintWord(WordList({u"ب", u"پ"}), {}, std::nullopt, -1, u""), u"پ")
        << "only one-letter words: the last one found";

    // Played words ahead of the others in the list are passed over, with and without a start letter.
    const Brenvo::Rules::WordSet played{u"بز", u"برف", u"باران"};
    EXPECT_EQ(Brenvo::Hints::FindHintWord(words, played, std::nullopt, -1, u"ب"), u"بستنی");
    EXPECT_EQ(Brenvo::Hints::FindHintWord(words, played, std::nullopt, 4, u""), u"بستنی");
    // باران is played and بستنی contains ت, so the first word left with at least four letters is
    // بادام.
    EXPECT_EQ(Brenvo::Hints::FindHintWord(words, played, std::vector<char16_t>{u'ت'}, 4, u"ب"), u"بادام");
    EXPECT_EQ(Brenvo::Hints::FindHintWord(words, {u"بز", u"برف", u"باران", u"بستنی", u"بادام"}, std::nullopt,
                                          -1, u"ب"),
              u"ب")
        << "every longer word played: the one-letter word";
}

}  // namespace
