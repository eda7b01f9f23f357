// The offline duel and the online referee judge a typed word alike: the same verdict and the same
// reason for generated and awkward input (white space of every Unicode kind, the zero-width non-joiner,
// hamza forms, one-letter words, very long words, ill-formed UTF-8). Most inputs are judged in-process
// by both entry points; a few thousand also go over the wire to a referee hosted in-process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../server_game/GameFixture.h"
#include "core/Rules/WordRules.h"
#include "engine/Strings.h"
#include "server/game/Referee.h"
#include "wordrules/WordText.h"

namespace {

using Brenvo::Rules::Refusal;
using Brenvo::Rules::RefusalName;

// Unicode White_Space, which both sides trim.
const std::u16string WhiteSpace =
    u"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006"
    u"\u2007\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
// Look like white space and are not: they stay part of the word.
const std::u16string NotWhiteSpace = u"\u200B\u200C\u200D\u2060\uFEFF\u180E\u061C";
const std::u16string Letters = u"ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهیئأؤإآءۀةيك";
// Pairs a player may mix up: hamza forms and the Arabic letters beside the Persian ones.
const std::vector<std::pair<char16_t, char16_t>> LookAlikes = {{u'ی', u'ي'}, {u'ک', u'ك'}, {u'ی', u'ئ'},
                                                               {u'ا', u'أ'}, {u'ا', u'آ'}, {u'و', u'ؤ'},
                                                               {u'ه', u'ۀ'}, {u'ه', u'ة'}};
// Ill-formed UTF-8: a stray continuation, an overlong form, a surrogate, above U+10FFFF, cut short.
const std::vector<std::string> BadBytes = {"\x80",         "\xFF",         "\xC0\xAF",
                                           "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                           "\xC3",         "\xE2\x80",     "\xF0\x9F\x98"};

struct Generator {
    std::mt19937 random{20270104};
    std::vector<std::u16string> list;
    std::map<char16_t, std::vector<size_t>> byFirst;

    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }
    bool Chance(int percent) { return Below(100) < static_cast<size_t>(percent); }
    char16_t Letter() { return Letters[Below(Letters.size())]; }

    std::u16string RandomWord(size_t length) {
        std::u16string w;
        for (size_t i = 0; i < length; ++i) w += Letter();
        return w;
    }

    // The duel's list: made-up words of many lengths, one-letter words, words with a ZWNJ or a hamza,
    // a long one, and one with a space inside.
    void MakeList() {
        list = {u"ب",           u"و",
                u"آ",           u"ئ",
                u"می\u200Cروم", u"خانه\u200Cها",
                u"مسئله",       u"مسأله",
                u"مؤمن",        u"جزء",
                u"رئیس",        u"تأثیر",
                u"إسلام",       u"کتاب",
                u"كتاب",        u"خانۀ",
                u"ژاله",        u"سلام",
                u"نان",         u"ماه",
                u"شب بخیر",     std::u16string(200, u'م'),
                u"𝔸𝔹"};
        std::set<std::u16string> seen(list.begin(), list.end());
        while (list.size() < 3000) {
            std::u16string w = RandomWord(1 + Below(8));
            // A ZWNJ only inside a word: a chain that ends on one would have nowhere to go.
            if (w.size() > 1 && Chance(10)) w.insert(1 + Below(w.size() - 1), 1, u'\u200C');
            if (seen.insert(w).second) list.push_back(w);
        }
        for (size_t i = 0; i < list.size(); ++i) byFirst[list[i][0]].push_back(i);
    }

    std::u16string Mutate(std::u16string w) {
        switch (Below(6)) {
            case 0:  // a look-alike letter
                for (auto [a, b] : LookAlikes) {
                    const auto at = w.find(Chance(50) ? a : b);
                    if (at != std::u16string::npos) {
                        w[at] = w[at] == a ? b : a;
                        break;
                    }
                }
                return w;
            case 1:  // a ZWNJ (or another invisible) inside
                w.insert(Below(w.size() + 1), 1, NotWhiteSpace[Below(NotWhiteSpace.size())]);
                return w;
            case 2:  // white space inside
                w.insert(Below(w.size() + 1), 1, WhiteSpace[Below(WhiteSpace.size())]);
                return w;
            case 3:  // a letter dropped
                if (!w.empty()) w.erase(Below(w.size()), 1);
                return w;
            case 4:  // a letter added
                w.insert(Below(w.size() + 1), 1, Letter());
                return w;
            default:  // ZWNJ removed
                std::erase(w, u'\u200C');
                return w;
        }
    }

    std::u16string Affix() {
        std::u16string a;
        for (size_t n = Below(4); n > 0; --n)
            a += Chance(80) ? WhiteSpace[Below(WhiteSpace.size())]
                            : NotWhiteSpace[Below(NotWhiteSpace.size())];
        return a;
    }

    // A typed word as the client gets it from text input (UTF-8), now and then ill-formed. `start` is the
    // turn's letter, which a good share of the inputs begin with.
    std::string Input(char16_t start) {
        std::u16string core;
        switch (Below(8)) {
            case 0:
            case 1:
                core = list[Below(list.size())];
                break;
            case 2: {  // a word of the list that may be played now, or that was
                const auto& starting = byFirst[start];
                core = starting.empty() || start == 0 ? list[Below(list.size())]
                                                      : list[starting[Below(starting.size())]];
                break;
            }
            case 3:
                core = Mutate(list[Below(list.size())]);
                break;
            case 4:
                core = std::u16string(1, Chance(50) ? Letter() : start);
                break;
            case 5:
                core = RandomWord(Chance(90) ? Below(12) : 100 + Below(400));  // also over any limit
                break;
            case 6:
                core = std::u16string();
                break;
            default:
                core = Mutate(Mutate(list[Below(list.size())]));
        }
        std::string bytes = Engine::Utf16ToUtf8(Affix() + core + Affix());
        if (Chance(8)) {
            const std::string& bad = BadBytes[Below(BadBytes.size())];
            const size_t at = Chance(50) ? (Chance(50) ? 0 : bytes.size()) : Below(bytes.size() + 1);
            bytes.insert(at, bad);
        }
        return bytes;
    }
};

std::vector<std::string> Utf8List(const std::vector<std::u16string>& list) {
    std::vector<std::string> out;
    for (const auto& w : list) out.push_back(Engine::Utf16ToUtf8(w));
    return out;
}

// What the offline duel answers for `typed` (UTF-8 from text input) in the state `rules`.
Refusal Offline(const Brenvo::Rules::WordRules& rules, const std::string& typed) {
    return rules.Judge(Engine::Utf8ToUtf16(typed));
}

TEST(RulesAgreement, OfflineDuelAndRefereeInProcess) {
    Generator gen;
    gen.MakeList();
    const BrenvoServer::Game::WordList refereeList(Utf8List(gen.list));
    const std::vector<std::vector<char16_t>> exclusions = {{}, {u'ژ'}, {u'ژ', u'ئ', u'\u200C'}};
    Brenvo::Rules::WordRules offline;
    offline.selectedWords = Brenvo::Rules::WordList(gen.list);
    size_t judged = 0, accepted = 0, mismatches = 0;
    for (int round = 0; round < 1500; ++round) {
        // A state of the duel: some words played, a start letter (or none) and excluded letters.
        offline.usedWords.Clear();
        BrenvoServer::Game::PlayedWords played;
        for (size_t n = gen.Below(6); n > 0; --n) {
            const std::u16string& w = gen.list[gen.Below(gen.list.size())];
            if (offline.usedWords.Contains(w)) continue;
            offline.usedWords.Add(w);
            played.Add(w);
        }
        offline._firstChar = gen.Chance(20) ? 0 : gen.Letter();
        const auto& excluded = exclusions[gen.Below(exclusions.size())];
        offline._excludedChars = excluded;
        BrenvoServer::Game::TurnRules rules;
        rules.firstLetter = offline._firstChar;
        rules.excluded = excluded;
        for (int i = 0; i < 200; ++i, ++judged) {
            const std::string typed = gen.Input(offline._firstChar);
            const Refusal mine = Offline(offline, typed);
            const auto referee = BrenvoServer::Game::CheckWord(refereeList, played, rules, typed);
            accepted += mine == Refusal::None;
            if (mine != referee.refusal && ++mismatches <= 10)
                ADD_FAILURE() << "\"" << typed << "\": offline " << RefusalName(mine) << ", referee "
                              << RefusalName(referee.refusal);
            if (mine == Refusal::None) {
                const auto trimmed = Brenvo::Rules::Trim(Engine::Utf8ToUtf16(typed));
                EXPECT_EQ(referee.points, static_cast<int>(trimmed.size()));
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << "of " << judged;
    EXPECT_GT(accepted, judged / 50) << "the inputs should also hold enough playable words";
}

// A referee hosted in-process that knows `words`, for classic matches that never end on points or time.
std::unique_ptr<BrenvoServer::Testing::GameServer> ServerWithWords(const std::vector<std::u16string>& words) {
    std::string wordsFile = (std::filesystem::temp_directory_path() / "brenvo-agreement-XXXXXX").string();
    const int fd = mkstemp(wordsFile.data());
    if (fd < 0) throw std::runtime_error("no temporary file");
    ::close(fd);
    {
        std::ofstream out(wordsFile);
        for (const auto& w : Utf8List(words)) out << w << "\n";
    }
    auto server = std::make_unique<BrenvoServer::Testing::GameServer>([&](BrenvoServer::GameSettings& game) {
        game.wordsFile = wordsFile;
        game.classicTargetScore = 1 << 30;
        game.classicTurnMs = 600000;
    });
    std::filesystem::remove(wordsFile);
    return server;
}

// The same over the wire: two players in a classic match take turns; every word the mover types goes to
// the referee as the client sends it, and the answer must be what the offline rules say in the same
// state. An accepted word moves both on.
TEST(RulesAgreement, OfflineDuelAndRefereeOverTheWire) {
    using namespace BrenvoServer::Testing;
    Generator gen;
    gen.MakeList();
    const auto serverOwner = ServerWithWords(gen.list);
    GameServer& server = *serverOwner;
    auto a = server.NewPlayer(), b = server.NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    Player* mover = m.mover;
    Player* other = m.other;

    Brenvo::Rules::WordRules offline;
    offline.selectedWords = Brenvo::Rules::WordList(gen.list);
    offline._excludedChars = std::vector<char16_t>{u'ژ'};
    size_t accepted = 0, mismatches = 0;
    for (int i = 0; i < 2500; ++i) {
        // The client's keyboard holds UTF-16 and sends it as UTF-8.
        const std::string sent = Engine::Utf16ToUtf8(Engine::Utf8ToUtf16(gen.Input(offline._firstChar)));
        const Refusal expected = Offline(offline, sent);
        const CallAnswer answer = mover->Word(m.gameId, sent);
        ASSERT_EQ(answer.code, 1) << answer.text;
        const std::string said = answer.success ? "Accepted" : answer.result.get<std::string>();
        if (said != RefusalName(expected) && ++mismatches <= 10)
            ADD_FAILURE() << "\"" << sent << "\": offline " << RefusalName(expected) << ", referee " << said;
        if (!answer.success) continue;
        ++accepted;
        offline.CheckWord(Engine::Utf8ToUtf16(sent), false);
        // Both hear of the word and of the next turn, which must begin with the same letter.
        const auto turnForOther = other->Next(1004);
        const auto turnForMover = mover->Next(1004);
        ASSERT_TRUE(turnForOther && turnForMover);
        EXPECT_EQ((*turnForOther)["Content"]["firstChar"].get<std::string>(),
                  Engine::Utf16ToUtf8(std::u16string(1, offline._firstChar)));
        std::swap(mover, other);
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(accepted, 50u);
}

// A chain through hamza words: offline and on the referee each word hands on the same letter, one the
// keyboard's first layer types, and the chain never waits for a word beginning with a hamza form.
TEST(RulesAgreement, HamzaWordsHandOnTheSameLetterOnBothSides) {
    using namespace BrenvoServer::Testing;
    const std::vector<std::u16string> words = {u"سؤال", u"لؤلؤ", u"وضوء",  u"ورزش", u"شیء",
                                               u"یأس",  u"سوء",  u"ومبدأ", u"اسب"};
    const auto server = ServerWithWords(words);
    auto a = server->NewPlayer(), b = server->NewPlayer();
    const StartedMatch m = QueueAndStart(*a, *b, Classic);
    ASSERT_TRUE(m.mover);
    Player* mover = m.mover;
    Player* other = m.other;
    Brenvo::Rules::WordRules offline;
    offline.selectedWords = Brenvo::Rules::WordList(words);
    const std::u16string handedOn = u"لووشیسواب";
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string word = Engine::Utf16ToUtf8(words[i]);
        ASSERT_TRUE(offline.CheckWord(words[i], false)) << word;
        EXPECT_EQ(offline._firstChar, handedOn[i]) << word;
        const CallAnswer answer = mover->Word(m.gameId, word);
        ASSERT_TRUE(answer.success) << word << ": " << answer.text;
        for (Player* p : {other, mover}) {
            const auto turn = p->Next(1004);
            ASSERT_TRUE(turn) << word;
            EXPECT_EQ((*turn)["Content"]["firstChar"].get<std::string>(),
                      Engine::Utf16ToUtf8(std::u16string(1, handedOn[i])))
                << word;
        }
        std::swap(mover, other);
    }
}

}  // namespace
