// The word list store on real files in a fresh data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "TestSupport.h"
#include "wordstore/NrbfError.h"
#include "wordstore/OfflineDatabaseCreator.h"
#include "wordstore/WordsHolderSerializer.h"

namespace {

using Brenvo::OfflineDatabase::NrbfError;
using Brenvo::OfflineDatabase::OfflineDatabaseCreator;
using Brenvo::OfflineDatabase::WordsHolder;
using Brenvo::OfflineDatabase::WordsHolderSerializer;
using namespace WordsTest;

// The name only sets these tests apart from DefaultListTest; the base fixture has already given
// the store an empty folder and cleared its cached list.
class WordStoreTest : public DataFolderTest {};

TEST_F(WordStoreTest, FilesLiveInTheDataFolder) {
    EXPECT_EQ(OfflineDatabaseCreator::VersionFilePath(), dir_ + "/db_version.txt");
    EXPECT_EQ(OfflineDatabaseCreator::DatabaseFilePath(), dir_ + "/database.data");
}

// Reading has a side effect here: with no version file, the call returns "0" and also leaves a
// file holding "0" behind.
TEST_F(WordStoreTest, MissingVersionReadsAsZeroAndCreatesTheFile) {
    EXPECT_EQ(OfflineDatabaseCreator::CurrentVersion(), "0");
    EXPECT_EQ(ReadBytes(Path("db_version.txt")), "0");
}

TEST_F(WordStoreTest, VersionIsTrimmed) {
    // Trimming covers Unicode white space: the no-break space U+00A0 and the ideographic space
    // U+3000 go as well as tabs and line ends. Space inside the text stays, as in "1 2", and an
    // empty file gives "", not the "0" of a missing one.
    const std::pair<std::string, std::string> cases[] = {
        {" 12\n", "12"},          {"7", "7"}, {"\t\r\n v2 \r\n", "v2"},
        {"\u00A0۱۲\u3000", "۱۲"}, {"", ""},   {"1 2", "1 2"}};
    for (const auto& [text, version] : cases) {
        WriteBytes(Path("db_version.txt"), text);
        EXPECT_EQ(OfflineDatabaseCreator::CurrentVersion(), version) << text;
    }
}

TEST_F(WordStoreTest, VersionIsWrittenAsPlainText) {
    // The old text is longer than the new one, so a write that did not truncate would leave "42
    // older, longer version text".
    WriteBytes(Path("db_version.txt"), "an older, longer version text");
    OfflineDatabaseCreator::SetCurrentVersion("42");
    EXPECT_EQ(ReadBytes(Path("db_version.txt")), "42");
}

TEST_F(WordStoreTest, StoresAndLoadsAList) {
    EXPECT_FALSE(OfflineDatabaseCreator::HaveDatabase());
    const std::vector<std::u16string> words{u"آب", u"باران", u"نان"};
    OfflineDatabaseCreator::UpdateDatabase("12", words);
    EXPECT_TRUE(OfflineDatabaseCreator::HaveDatabase());
    EXPECT_EQ(ReadBytes(Path("db_version.txt")), "12");
    EXPECT_EQ(ReadBytes(Path("database.data")), WordsHolderSerializer::Serialize(WordsHolder("12", words)));
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(), words);
}

TEST_F(WordStoreTest, LoadsTheRuntimesFile) {
    std::filesystem::copy_file(DataFile("wordsholder/database.data"), Path("database.data"));
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(),
              ReadJsonWords(DataFile("wordsholder/expected-words.json")));
}

TEST_F(WordStoreTest, ShortListOverALongOneLoadsOnlyTheShortList) {
    OfflineDatabaseCreator::UpdateDatabase("1", MakeWords(5000));
    const std::vector<std::u16string> three{u"سه", u"کلمه", u"تازه"};
    OfflineDatabaseCreator::UpdateDatabase("2", three);
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(), three);
    // Loading alone would not show leftover bytes of the long list, because the reader ignores
    // what follows the message end; the size does.
    EXPECT_EQ(std::filesystem::file_size(Path("database.data")),
              WordsHolderSerializer::Serialize(WordsHolder("2", three)).size());
}

TEST_F(WordStoreTest, ARunKeepsTheListItLoadedFirst) {
    const std::vector<std::u16string> first{u"اول"};
    OfflineDatabaseCreator::UpdateDatabase("1", first);
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(), first);
    // An update writes the files but leaves the list in memory alone, while the version is read
    // from its file again. The two can therefore differ until the cache is reset.
    OfflineDatabaseCreator::UpdateDatabase("2", {u"دوم", u"سوم"});
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(), first);
    EXPECT_EQ(OfflineDatabaseCreator::CurrentVersion(), "2");

    OfflineDatabaseCreator::ResetCacheForTests();  // the next run
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(), (std::vector<std::u16string>{u"دوم", u"سوم"}));
}

TEST_F(WordStoreTest, EmptyListIsStoredAndLoadsEmpty) {
    OfflineDatabaseCreator::UpdateDatabase("3", {});
    EXPECT_TRUE(OfflineDatabaseCreator::HaveDatabase());
    EXPECT_TRUE(OfflineDatabaseCreator::LoadWords().empty());
}

TEST_F(WordStoreTest, VersionChangesEvenWhenTheListCannotBeWritten) {
    OfflineDatabaseCreator::UpdateDatabase("1", {u"قدیم"});
    std::filesystem::remove(Path("database.data"));
    // A directory with something in it cannot be overwritten or replaced by a rename. The version
    // still reads "2" afterwards, so it is written before the list, and the temporary file must
    // not stay behind.
    std::filesystem::create_directories(
        Path("database.data/in-the-way"));  // the list file cannot replace this
    EXPECT_THROW(OfflineDatabaseCreator::UpdateDatabase("2", {u"تازه"}), std::runtime_error);
    EXPECT_EQ(OfflineDatabaseCreator::CurrentVersion(), "2");
    EXPECT_FALSE(std::filesystem::exists(Path("database.data.tmp")));
}

TEST_F(WordStoreTest, MissingListIsAnErrorAndLeavesTheCacheUnset) {
    // If this failure were cached as an empty list, the load after the update would return that
    // instead of the new word.
    EXPECT_THROW(OfflineDatabaseCreator::LoadWords(), std::runtime_error);
    OfflineDatabaseCreator::UpdateDatabase("1", {u"بعد"});
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(), (std::vector<std::u16string>{u"بعد"}));
}

TEST_F(WordStoreTest, DamagedListIsAnErrorNamingTheFile) {
    WriteBytes(Path("database.data"), ReadBytes(DataFile("wordsholder/database.data")).substr(0, 300));
    try {
        OfflineDatabaseCreator::LoadWords();
        FAIL() << "loaded a truncated file";
    } catch (const NrbfError& e) {
        EXPECT_NE(std::string(e.what()).find(Path("database.data") + ": word list file is damaged"),
                  std::string::npos)
            << e.what();
    }
}

// A crash while storing leaves a partial temporary file beside the list; the list itself is untouched.
TEST_F(WordStoreTest, StrayPartialFileFromAnInterruptedStoreIsIgnored) {
    const std::vector<std::u16string> old{u"قدیمی", u"سالم"};
    OfflineDatabaseCreator::UpdateDatabase("1", old);
    const std::string partial = WordsHolderSerializer::Serialize(WordsHolder("2", MakeWords(1000)));
    WriteBytes(Path("database.data.tmp"), partial.substr(0, partial.size() / 2));

    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(), old);
    // Without the reset the last load would return the old list from memory and say nothing about
    // the file.
    OfflineDatabaseCreator::ResetCacheForTests();
    OfflineDatabaseCreator::UpdateDatabase("2", {u"نو"});
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(), (std::vector<std::u16string>{u"نو"}));
    EXPECT_FALSE(std::filesystem::exists(Path("database.data.tmp")));
}

// The file system refuses the write half-way (here: a file size limit); the old list still loads.
TEST_F(WordStoreTest, WriteFailingHalfWayKeepsTheOldList) {
    const std::vector<std::u16string> old{u"قدیمی", u"سالم"};
    OfflineDatabaseCreator::UpdateDatabase("1", old);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default; once ignored, the
    // write fails with an error the store can report.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Enough for the one-byte version file but not for the list: 20000 words of at least two
    // letters, two bytes each in UTF-8, need at least 80000 bytes. The hard limit stays, so the
    // old soft limit can be set again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept in a flag so that the limit and the handler, which hold for the whole
    // process, are restored before the outcome is checked.
    bool failed = false;
    try {
        OfflineDatabaseCreator::UpdateDatabase("2", MakeWords(20000));
    } catch (const std::runtime_error&) {
        failed = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(failed);
    EXPECT_EQ(OfflineDatabaseCreator::CurrentVersion(), "2");
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(), old);
    EXPECT_FALSE(std::filesystem::exists(Path("database.data.tmp")));
}

// The assets path is shared by the whole process, so it is saved and put back around each test.
// The assets folder lies inside the data folder and goes away with it.
class DefaultListTest : public DataFolderTest {
protected:
    void SetUp() override {
        // Must run first: dir_ is empty until the base has made the folder.
        DataFolderTest::SetUp();
        savedAssets_ = Engine::Paths::AssetsPath();
        Engine::Paths::SetAssetsPath(dir_ + "/assets");
        std::filesystem::create_directories(dir_ + "/assets/words");
    }
    void TearDown() override {
        Engine::Paths::SetAssetsPath(savedAssets_);
        DataFolderTest::TearDown();
    }
    std::string savedAssets_;
};

TEST_F(DefaultListTest, StoresTheShippedListUnderVersionZero) {
    WriteBytes(dir_ + "/assets/words/defaultDatabase.json", R"(["آب", "باران", "نان"])");
    OfflineDatabaseCreator::SetDefaultDatabase();
    EXPECT_EQ(ReadBytes(Path("db_version.txt")), "0");
    EXPECT_EQ(OfflineDatabaseCreator::LoadWords(), (std::vector<std::u16string>{u"آب", u"باران", u"نان"}));
}

TEST_F(DefaultListTest, ABrokenResourceIsAnError) {
    // In turn: no JSON at all, an object in place of an array, an element that is not a string,
    // and an array left open. The last check of the test shows that none of them got as far as
    // storing a list.
    for (const char* text : {"", "{\"words\": []}", "[\"آب\", 3]", "[\"آب\""}) {
        WriteBytes(dir_ + "/assets/words/defaultDatabase.json", text);
        EXPECT_THROW(OfflineDatabaseCreator::SetDefaultDatabase(), std::runtime_error) << text;
    }
    std::filesystem::remove(dir_ + "/assets/words/defaultDatabase.json");
    EXPECT_THROW(OfflineDatabaseCreator::SetDefaultDatabase(), std::runtime_error);
    EXPECT_FALSE(OfflineDatabaseCreator::HaveDatabase());
}

}  // namespace
