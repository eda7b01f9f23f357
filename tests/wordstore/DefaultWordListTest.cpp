// The default list the build makes from Debian's Persian dictionary, and the filter that makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "TestSupport.h"
#include "tools/wordfilter/WordFilter.h"
#include "wordrules/ChainLetter.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace {

using Brenvo::OfflineDatabase::OfflineDatabaseCreator;
using namespace WordsTest;

TEST(WordFilter, KeepsBaseWordsOfTheDictionary) {
    const std::vector<std::u16string> dictionary =
        Brenvo::Tools::ReadHunspellDictionary(DataFile("wordfilter/mini_fa.dic"));
    ASSERT_EQ(dictionary.size(), 54u);  // the count line is not an entry
    EXPECT_EQ(dictionary[30], u"بند");  // affix flags are cut off

    const Brenvo::Tools::WordFilterResult result = Brenvo::Tools::FilterBaseWords(dictionary);
    const std::vector<std::u16string> expected{
        u"آب",   u"کتاب", u"بزرگ",  u"کار",   u"کارت",    u"رو",      u"رود",  u"بند",  u"پزم",  u"پزد",
        u"پزند", u"پزید", u"مصطفی", u"ماهی",  u"املاء",   u"مبدأ",    u"کردن", u"سؤال", u"تأمل", u"آشفتن",
        u"بدن",  u"بدنه", u"تاثیر", u"تأثیر", u"تاثیرات", u"تأثیرات", u"نشا",  u"نشأت"};
    EXPECT_EQ(result.kept, expected);
    EXPECT_EQ(result.withJoiner, 1u);       // کتاب‌ها
    EXPECT_EQ(result.oneLetter, 1u);        // و
    EXPECT_EQ(result.infinitiveTwins, 2u);  // آشفتنن, آشفتنه; بدنه has no بدنن beside it
    EXPECT_EQ(result.deadEnds, 0u);         // املاء and مبدأ hand on ا
    EXPECT_EQ(result.withoutKey, 1u);       // إسلام: no key types إ
    EXPECT_EQ(result.rescued, 2u);          // کارت (کار + ت), رود (رو + د): both pluralised
    EXPECT_EQ(result.prefixedVerb, 3u);     // برو, نرود, بخند
    EXPECT_EQ(result.hamzaSpellings, 1u);  // تأثیر beside تاثیر, for تأثیرات; نشأ has no plural
    EXPECT_GE(result.conjugated, 4u);  // خندم, خندی, خندد, خندید, خندند (خندیم is خندی + م)
}

TEST(WordFilter, MissingDictionaryIsAnError) {
    EXPECT_THROW(Brenvo::Tools::ReadHunspellDictionary("/nonexistent/fa.dic"), std::runtime_error);
}

// The game's computer opponent picks start letters from these; ظ, the rarest, starts 26 words.
const std::u16string kAlphabet = u"آابپتجچحخدذرزسشژثقلظطضصهگکفنیو";

TEST(DefaultWordList, IsAFilteredListOfPersianBaseWords) {
    const std::string path = std::string(BRENVO_BUILD_ASSETS_DIR) + "/words/defaultDatabase.json";
    ASSERT_TRUE(std::filesystem::exists(path)) << "build the brenvo_default_words target first";
    const std::vector<std::u16string> words = ReadJsonWords(path);
    EXPECT_GE(words.size(), 16000u);
    EXPECT_LE(words.size(), 17500u);

    std::map<char16_t, size_t> first;
    for (const std::u16string& w : words) {
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ(w.find(u'\u200C'), std::u16string::npos) << Engine::Utf16ToUtf8(w);
        EXPECT_EQ(w.find(u'\u0649'), std::u16string::npos) << Engine::Utf16ToUtf8(w);
        ++first[w.front()];
    }
    // No word leaves the next side without a start letter: what each hands on starts words of the list.
    for (const std::u16string& w : words) {
        const char16_t next = Brenvo::Rules::HandOnLetter(w);
        EXPECT_TRUE(next != 0 && first[next] > 0) << Engine::Utf16ToUtf8(w);
    }
    for (const char16_t letter : kAlphabet) {
        EXPECT_GE(first[letter], 26u) << Engine::Utf16ToUtf8(std::u16string(1, letter));
    }
    const std::set<std::u16string> unique(words.begin(), words.end());
    EXPECT_EQ(unique.size(), words.size());
    // No infinitive comes back as the generated pair of itself plus ن and plus ه.
    for (const std::u16string& w : words) {
        if (w.ends_with(u"تن") || w.ends_with(u"دن")) {
            EXPECT_FALSE(unique.contains(w + u"ن") && unique.contains(w + u"ه")) << Engine::Utf16ToUtf8(w);
        }
    }
    // The hamza spellings are there beside the hamza-less ones the dictionary also has.
    for (const std::u16string w : {u"کتاب", u"آب", u"کارت", u"درد", u"بدن", u"کردن", u"سؤال", u"جزء", u"تأمل",
                                   u"مبدأ", u"رأی", u"مساله", u"رییس", u"تاثیر", u"تأثیر", u"تأسیس"}) {
        EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << Engine::Utf16ToUtf8(w);
    }
    // Real words that end like an infinitive plus ه stay; the generated pairs do not.
    for (const std::u16string w : {u"بدنه", u"تنه", u"بالاتنه", u"آشفتن", u"آزاردادن"}) {
        EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << Engine::Utf16ToUtf8(w);
    }
    for (const std::u16string w : {u"کتابها", u"رفتم", u"برو", u"کتابهایمان", u"آشفتنن", u"آشفتنه",
                                   u"آزاردادنن", u"آزاردادنه", u"رأ", u"رؤی", u"نشأ"}) {
        EXPECT_EQ(std::find(words.begin(), words.end(), w), words.end()) << Engine::Utf16ToUtf8(w);
    }
}

// Every word the computer can play or a hint can offer can be typed on the duel screen's keyboard, on
// its first layer or on the second (the hamza forms behind the layer key); every start letter is a key
// of the first layer.
TEST(DefaultWordList, EveryLetterHasAKeyOnTheDuelKeyboard) {
    const std::string path = std::string(BRENVO_BUILD_ASSETS_DIR) + "/words/defaultDatabase.json";
    ASSERT_TRUE(std::filesystem::exists(path)) << "build the brenvo_default_words target first";
    std::set<char16_t> keys, firstLayer;
    const std::function<void(const nlohmann::json&)> collect = [&](const nlohmann::json& o) {
        const std::string name = o.value("name", "");
        const std::u16string letter = name.starts_with("Key_") ? Engine::Utf8ToUtf16(name.substr(4)) : u"";
        if (letter.size() == 1) {
            keys.insert(letter[0]);
            if (o.value("tag", "") != "SecondLayerKey") firstLayer.insert(letter[0]);
        }
        for (const nlohmann::json& child : o.value("children", nlohmann::json::array())) collect(child);
    };
    const nlohmann::json scene =
        nlohmann::json::parse(ReadBytes(std::string(BRENVO_SOURCE_ASSETS_DIR) + "/scenes/GameScene.json"));
    for (const nlohmann::json& root : scene.at("objects")) collect(root);
    ASSERT_GE(firstLayer.size(), 32u) << "the keys of GameScene.json";
    for (const char16_t hamza : std::u16string_view(u"ءأؤئ")) {
        EXPECT_TRUE(keys.contains(hamza) && !firstLayer.contains(hamza)) << "a second-layer key";
    }
    for (const std::u16string& w : ReadJsonWords(path)) {
        for (const char16_t c : w) {
            EXPECT_TRUE(keys.contains(c)) << Engine::Utf16ToUtf8(w) << " has a letter without a key";
        }
        EXPECT_TRUE(firstLayer.contains(w.front())) << Engine::Utf16ToUtf8(w);
        EXPECT_TRUE(firstLayer.contains(Brenvo::Rules::HandOnLetter(w))) << Engine::Utf16ToUtf8(w);
    }
}

class DefaultWordListStore : public DataFolderTest {};

TEST_F(DefaultWordListStore, StartUpInstallsAndLoadsTheBuiltList) {
    // The assets path is shared by the whole process, so it is changed just for the install and
    // put back before the results are checked.
    const std::string saved = Engine::Paths::AssetsPath();
    Engine::Paths::SetAssetsPath(BRENVO_BUILD_ASSETS_DIR);
    // The folder must start without a database, or the words loaded below could come from
    // somewhere other than this install.
    ASSERT_FALSE(OfflineDatabaseCreator::HaveDatabase());
    OfflineDatabaseCreator::SetDefaultDatabase();
    Engine::Paths::SetAssetsPath(saved);
    EXPECT_EQ(OfflineDatabaseCreator::CurrentVersion(), "0");
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(),
              ReadJsonWords(std::string(BRENVO_BUILD_ASSETS_DIR) + "/words/defaultDatabase.json"));
}

}  // namespace
