// The word rules on their own: the order of the checks and what an accepted word scores.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "server/game/Letters.h"
#include "server/game/Referee.h"
#include "server/storage/Database.h"
#include "server/storage/WordStore.h"

namespace BrenvoServer::Game {
namespace {

TEST(Referee, WordRules) {
    using Brenvo::Rules::Refusal;
    const WordList list({"سلام", "مرد", "ب", "ژاله", "مار", "𝔸𝔹"});
    PlayedWords played;
    played.Add(u"مار");
    struct Case {
        const char* word;
        char16_t first;
        Refusal refusal;
        int points;
    };
    const Case cases[] = {
        {"سلام", 0, Refusal::None, 4},                  // the first word may start with any letter
        {"  مرد\t", u'م', Refusal::None, 3},            // white space around it is trimmed
        {"\xC2\xA0مرد\u3000", u'م', Refusal::None, 3},  // of every kind
        {"مرد", u'س', Refusal::WrongStart, 0},
        {"کتاب", u'س', Refusal::WrongStart, 0},  // the start letter is looked at before the list
        {"مار", u'م', Refusal::AlreadyPlayed, 0},
        {"ژاله", 0, Refusal::ExcludedLetter, 0},
        {"ب", 0, Refusal::None, 1},  // a one-letter word of the list
        {"کتاب", 0, Refusal::NotInList, 0},
        {"", 0, Refusal::TooShort, 0},
        {"   ", 0, Refusal::TooShort, 0},
        {"\xFF\xFE\xFD", 0, Refusal::NotInList, 0},  // ill-formed text is in no list
        {"𝔸𝔹", 0, Refusal::None, 4},                 // points count 16-bit units, as the client does
    };
    TurnRules rules;
    rules.excluded = {u'ژ'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        rules.firstLetter = c.first;
        const CheckedWord checked = CheckWord(list, played, rules, c.word);
        EXPECT_EQ(Brenvo::Rules::RefusalName(checked.refusal), Brenvo::Rules::RefusalName(c.refusal));
        EXPECT_EQ(checked.points, c.points);
    }
    rules.firstLetter = 0;
    rules.minLength = 2;  // game.json's minWordLength above one refuses shorter words first
    EXPECT_EQ(CheckWord(list, played, rules, "ب").refusal, Refusal::TooShort);
    EXPECT_EQ(CheckWord(list, played, rules, "مرد").word, u"مرد");
}

TEST(Referee, WordListsReadArraysAndLines) {
    // The text opens with a UTF-8 byte order mark, which must not hide the bracket that marks an
    // array. Of the three entries one is trimmed and the empty one dropped, which leaves 2.
    const auto fromJson = WordList::FromText("\xEF\xBB\xBF[\"سلام\", \" مرد \", \"\"]");
    EXPECT_EQ(fromJson.Size(), 2u);
    EXPECT_TRUE(fromJson.Contains("مرد"));
    // Windows and Unix line ends are mixed: the carriage return must not stay on سلام, and the
    // blank line is no word.
    const auto fromLines = WordList::FromText("سلام\r\nمرد\n\n");
    EXPECT_EQ(fromLines.Size(), 2u);
    EXPECT_TRUE(fromLines.Contains("سلام"));
    // An entry that is not a string rejects the whole list instead of being skipped.
    EXPECT_THROW(WordList::FromText("[\"a\", 3]"), std::runtime_error);
}

// The referee's list: a named file wins; else the newest published list; else the shipped file.
TEST(Referee, WordSourcesInOrder) {
    std::string pattern = (std::filesystem::temp_directory_path() / "brenvo-words-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the directory's path can be read from pattern only
    // after this call.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const std::filesystem::path dir = pattern;
    std::ofstream(dir / "named.txt") << "نام\n";
    std::ofstream(dir / "shipped.json") << "[\"کتاب\"]";
    {
        Storage::Database db((dir / "brenvo.db").string());
        // Has to be checked before the Publish below, while the database holds no list and the
        // shipped file is the one left to use.
        WordSource shipped("", &db, (dir / "shipped.json").string());
        EXPECT_TRUE(shipped.Current()->Contains("کتاب"));
        // A file that was named but cannot be found is an error, with no fall back to the other
        // sources; a missing shipped file, further down, just gives an empty list.
        EXPECT_THROW(WordSource((dir / "missing.txt").string(), &db, ""), std::runtime_error);

        Storage::WordStore(db).Publish("v1", {"دفتر"}, "[\"دفتر\"]", 1);
        WordSource published("", &db, (dir / "shipped.json").string());
        EXPECT_TRUE(published.Current()->Contains("دفتر"));
        EXPECT_FALSE(published.Current()->Contains("کتاب"));

        // The published list and the shipped file are both present here, so a size of 1 shows that
        // the named file replaces them and is not merged with them.
        WordSource named((dir / "named.txt").string(), &db, (dir / "shipped.json").string());
        EXPECT_TRUE(named.Current()->Contains("نام"));
        EXPECT_EQ(named.Current()->Size(), 1u);

        WordSource none("", nullptr, (dir / "missing.json").string());
        EXPECT_EQ(none.Current()->Size(), 0u) << "no list: every word is refused";
    }
    // Comes after the inner block so that the database is closed before its directory is deleted.
    std::filesystem::remove_all(dir);
}

TEST(Referee, PersianDigits) { EXPECT_EQ(PersianDigits(40), "۴۰"); }

}  // namespace
}  // namespace BrenvoServer::Game
