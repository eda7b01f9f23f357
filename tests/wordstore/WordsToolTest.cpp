// brenvo-words run as a separate process on real files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include "TestSupport.h"

namespace {

using namespace WordsTest;

struct ToolRun {
    // -1 when the tool was ended by a signal and so has no exit code.
    int exitCode;
    std::string out;
    std::string err;
};

class WordsToolTest : public DataFolderTest {
protected:
    // Runs the command through the shell and reads its output back from files in the data folder,
    // which the next run overwrites. args is not quoted, so a path with a space would fall apart
    // into two arguments; standard input is empty, so the tool cannot hang waiting for it.
    ToolRun Tool(const std::string& args) {
        const std::string out = Path("stdout.txt");
        const std::string err = Path("stderr.txt");
        const std::string command =
            std::string(BRENVO_WORDS_TOOL) + " " + args + " >" + out + " 2>" + err + " </dev/null";
        const int status = std::system(command.c_str());
        return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
    }
    // Not made by SetUp: a build has to create it itself.
    std::string Folder() const { return dir_ + "/data"; }
};

TEST_F(WordsToolTest, BuildsFromJsonAndDumpsTheList) {
    WriteBytes(Path("list.json"), R"(["آب", "باران", "نان"])");
    const ToolRun build = Tool("build --data-dir " + Folder() + " --version 7 " + Path("list.json"));
    ASSERT_EQ(build.exitCode, 0) << build.err;
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/database.data"));
    EXPECT_EQ(ReadBytes(Folder() + "/db_version.txt"), "7");

    const ToolRun dump = Tool("dump --data-dir " + Folder());
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.out, "version 7\nآب\nباران\nنان\n");

    const ToolRun json = Tool("dump --json --data-dir " + Folder());
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["version"], "7");
    EXPECT_EQ(parsed["words"], nlohmann::json::parse(R"(["آب", "باران", "نان"])"));
}

TEST_F(WordsToolTest, BuildsFromOneWordALine) {
    // A byte order mark, a CRLF line end, spaces and a tab around words and a blank line are all
    // dropped; the space inside the last entry stays.
    WriteBytes(Path("list.txt"),
               "\xEF\xBB\xBF"
               "آب\r\n  باران \n\n\tنان\nکلمه دوتایی\n");
    ASSERT_EQ(Tool("build --data-dir " + Folder() + " --version 2 " + Path("list.txt")).exitCode, 0);
    EXPECT_EQ(Tool("dump --data-dir " + Folder()).out, "version 2\nآب\nباران\nنان\nکلمه دوتایی\n");
}

TEST_F(WordsToolTest, ReadsTheRuntimesDataFolder) {
    // The expected-words.json beside the list comes along too and must not disturb the tool.
    std::filesystem::copy(DataFile("wordsholder"), Folder());
    const ToolRun dump = Tool("dump --data-dir " + Folder());
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.out, "version 3\nآب\nباران\nنان\nنارنج\nجوان\n");

    const ToolRun stats = Tool("stats --data-dir " + Folder());
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    // The words have 2, 5, 3, 5 and 4 letters, so the mean is 19 / 5 = 3.80, counted in letters
    // and not in UTF-8 bytes. Equal counts are listed in code point order, as with آ, ب and ج.
    EXPECT_EQ(stats.out,
              "version 3\ncount 5\nmean length 3.80\n"
              "lengths:\n  2 1\n  3 1\n  4 1\n  5 2\n"
              "first letters:\n  ن 2\n  آ 1\n  ب 1\n  ج 1\n"
              "last letters:\n  ن 3\n  ب 1\n  ج 1\n");
}

TEST_F(WordsToolTest, AnswersHelp) {
    for (const char* args : {"--help", "build --help", "dump --help", "stats --help"}) {
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.exitCode, 0) << args;
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << args;
    }
}

TEST_F(WordsToolTest, BadInputGivesOneLineOnStandardError) {
    WriteBytes(Path("object.json"), R"({"words": ["آب"]})");
    WriteBytes(Path("numbers.json"), R"(["آب", 3])");
    WriteBytes(Path("broken.json"), R"(["آب", )");
    // The literal is split because in one piece the E would be read as part of the hex escape. The
    // length 9 keeps the two zero bytes at the end.
    WriteBytes(Path("binary.bin"), std::string("\x7f"
                                               "ELF\x02\x01\x01\x00\x00",
                                               9));
    // E9 opens a three-byte sequence in UTF-8, but a line end follows.
    WriteBytes(Path("latin1.txt"), "caf\xe9\n");
    std::filesystem::create_directories(dir_ + "/empty");
    std::filesystem::create_directories(dir_ + "/damaged");
    WriteBytes(dir_ + "/damaged/database.data",
               ReadBytes(DataFile("wordsholder/database.data")).substr(0, 200));

    // The build without --version names numbers.json, yet the error has to be about the option, so
    // the arguments are checked before the list is read.
    const std::pair<std::string, std::string> cases[] = {
        {"build --data-dir " + Folder() + " --version 1 " + Path("missing.json"), "cannot read"},
        {"build --data-dir " + Folder() + " --version 1 " + Path("object.json"), "not a word list"},
        {"build --data-dir " + Folder() + " --version 1 " + Path("numbers.json"),
         "element 1 is not a string"},
        {"build --data-dir " + Folder() + " --version 1 " + Path("broken.json"), "invalid JSON"},
        {"build --data-dir " + Folder() + " --version 1 " + Path("binary.bin"), "binary data"},
        {"build --data-dir " + Folder() + " --version 1 " + Path("latin1.txt"), "invalid UTF-8 on line 1"},
        {"build --data-dir " + Folder() + " --version 1 " + dir_, "not a file"},
        {"build --data-dir " + Folder() + " " + Path("numbers.json"), "--version"},
        {"dump --data-dir " + dir_ + "/empty", "holds no word list"},
        {"dump --data-dir " + dir_ + "/nowhere", "no data folder"},
        {"stats --data-dir " + dir_ + "/damaged", "word list file is damaged"},
        {"dump --data-dir " + Folder() + " --frobnicate", "frobnicate"},
        {"", "subcommand"},
    };
    for (const auto& [args, message] : cases) {
        const ToolRun run = Tool(args);
        EXPECT_NE(run.exitCode, 0) << args;
        // Exactly one line end: a usage text after the error would fail here.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << args << ": " << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << args << ": " << run.err;
    }
    // Holds for all builds above together: a refused one must leave no list file behind.
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/database.data"));
}

}  // namespace
