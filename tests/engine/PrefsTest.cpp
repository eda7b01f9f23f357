/*
 * Checks that preferences reach the disk and survive failed or damaged writes, along with two
 * platform calls. Calling Prefs::Reload plays the part of a restart, since it makes the following
 * reads come from the file. The fixture supplies a new data folder for each test, so damaged files
 * can be planted there freely.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <stdexcept>

#include "EngineFixture.h"
#include "engine/AtomicFile.h"
#include "engine/Platform.h"
#include "engine/Prefs.h"

using namespace Engine;

namespace {

using PrefsTest = EngineTest::EngineFixture;

TEST_F(PrefsTest, ValuesSurviveARestart) {
    Prefs::SetString("music", "True");
    Prefs::SetInt("count", 7);
    Prefs::SetFloat("volume", 0.5f);
    // No separate save is called, so the setters themselves must have written the file by this
    // point.
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetString("music"), "True");
    EXPECT_EQ(Prefs::GetInt("count"), 7);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("volume"), 0.5f);
    Prefs::DeleteKey("music");
    Prefs::Reload();
    EXPECT_FALSE(Prefs::HasKey("music"));
    EXPECT_TRUE(Prefs::HasKey("count"));
}

TEST_F(PrefsTest, AnInterruptedWriteLeavesThePreviousFile) {
    Prefs::SetString("token", "abc");
    // A crash in the middle of the next save leaves only a partial temporary file behind.
    std::ofstream(Prefs::FilePath() + ".tmp") << "{\"token\": \"xy";
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetString("token"), "abc");
    // The leftover temporary file must not be read as settings, nor get in the way of the next
    // save.
    Prefs::SetString("token", "def");
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetString("token"), "def");
}

// A write that fails half-way (here: the file size limit) must leave the previous file whole. Writing
// the live file in place would truncate it first.
TEST_F(PrefsTest, AFailedWriteLeavesThePreviousFileWhole) {
    const std::string path = data.File("settings.json");
    // 512 bytes fit under the 1024 byte limit set below and the later 8192 do not, so only the
    // second write can fail.
    const std::string before(512, 'a');
    WriteFileAtomically(path, before);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered; with the hard limit unchanged the process may raise it again
    // afterwards.
    small.rlim_cur = 1024;
    // Passing the limit raises SIGXFSZ, which ends the process by default. When it is ignored, the
    // write returns an error instead.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        WriteFileAtomically(path, std::string(8192, 'b'));
    } catch (const std::runtime_error&) {
        failed = true;
    }
    // The limit covers the whole process, so it is lifted before the checks, which may themselves
    // end the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(failed) << "the failure is reported";
    std::string after;
    ASSERT_TRUE(ReadWholeFile(path, after));
    EXPECT_EQ(after, before);
}

TEST_F(PrefsTest, AnUnreadableFileIsSetAsideNotOverwritten) {
    std::ofstream(Prefs::FilePath()) << "not json";
    Prefs::Reload();
    EXPECT_FALSE(Prefs::HasKey("x"));
    EXPECT_TRUE(log.Contains("unreadable"));
    // Saving after the failed read creates a new settings file; the old content must still be
    // found under the other name.
    Prefs::SetString("x", "1");
    std::ifstream aside(Prefs::FilePath() + ".unreadable");
    std::string content((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "not json");
}

TEST_F(PrefsTest, TypedGettersFallBackOnOtherTypes) {
    Prefs::SetString("s", "12");
    // The text "12" is not converted to a number: a value stored as another type counts as missing
    // and gives the default.
    EXPECT_EQ(Prefs::GetInt("s", -1), -1);
    EXPECT_EQ(Prefs::GetString("missing", "d"), "d");
}

TEST_F(PrefsTest, DeviceIdentifierIsMadeOncePerDataFolder) {
    const std::string id = Platform::DeviceUniqueIdentifier();
    ASSERT_EQ(id.size(), 32u);
    for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
    EXPECT_EQ(Platform::DeviceUniqueIdentifier(), id);
}

TEST_F(PrefsTest, OnlyWebAddressesAreOpened) {
    std::vector<std::string> opened;
    Platform::SetOpenUrlHandler([&](const std::string& url) { opened.push_back(url); });
    EXPECT_TRUE(Platform::OpenURL("https://example.org/page"));
    EXPECT_FALSE(Platform::OpenURL("file:///etc/passwd"));
    EXPECT_FALSE(Platform::OpenURL("--help"));
    // The handler refers to the local vector, so it is removed before that vector goes out of
    // scope.
    Platform::SetOpenUrlHandler(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/page"});
}

}  // namespace
