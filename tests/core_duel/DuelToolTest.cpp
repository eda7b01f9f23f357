// brenvo-duel as a user runs it: a whole duel per mode with the hint search playing the player's side.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "EngineFixture.h"

namespace {

// The result of one run of the tool. The exit code stays -1 when the pipe cannot be opened or the
// command does not exit normally, so that case never passes for a successful run.
struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// popen hands back standard output only, so standard error is sent to a file inside the test's
// directory and read afterwards. The arguments pass through the shell unquoted, which splits them
// at spaces.
ToolRun RunDuel(const std::string& args, const EngineTest::TempDir& dir) {
    const std::string errFile = dir.File("stderr.txt");
    const std::string command = std::string(BRENVO_DUEL_BINARY) + " " + args + " 2>" + errFile;
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
    // pclose waits for the command to end. It has to come before the error file is read, or the
    // text could still be incomplete.
    const int status = pclose(pipe);
    // WEXITSTATUS has a meaning only when WIFEXITED holds.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    std::stringstream text;
    text << err.rdbuf();
    run.err = text.str();
    return run;
}

std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    // Without a line break rfind gives npos, and npos + 1 wraps to 0, so a single line comes back
    // whole. "a\nb\n" gives "b".
    return t.substr(t.rfind('\n') + 1);
}

TEST(DuelToolTest, AutoplayPlaysAWholeDuelInEachMode) {
    for (const char* mode : {"survival", "nolimit", "limitnextletter"}) {
        // A fresh directory for each mode, so every pass starts without a word list and has to
        // install one.
        EngineTest::TempDir data;
        const ToolRun run = RunDuel(
            std::string("--autoplay --seed 5 --target 30 --mode ") + mode + " --data-dir " + data.path(),
            data);
        EXPECT_EQ(run.exitCode, 0) << mode << ": " << run.err;
        const std::string last = LastLine(run.out);
        // Either side may win; what counts is that the duel reaches an end and prints its result
        // last.
        EXPECT_TRUE(last == "result: win" || last == "result: lose") << mode << ": " << last;
        EXPECT_NE(run.out.find("computer: "), std::string::npos) << mode << ": the computer played";
        EXPECT_NE(run.out.find("word list: "), std::string::npos) << "the default list was installed";
    }
}

TEST(DuelToolTest, TheSameSeedPlaysTheSameDuel) {
    EngineTest::TempDir a, b;
    const ToolRun first =
        RunDuel("--autoplay --seed 11 --mode nolimit --target 25 --data-dir " + a.path(), a);
    const ToolRun second =
        RunDuel("--autoplay --seed 11 --mode nolimit --target 25 --data-dir " + b.path(), b);
    // The whole output is compared although the two data directories differ, so nothing printed
    // may depend on the directory or on the time.
    EXPECT_EQ(first.out, second.out);
}

TEST(DuelToolTest, ACampaignLevelIsPlayedWithItsOwnRules) {
    EngineTest::TempDir data;
    const ToolRun run = RunDuel("--autoplay --seed 2 --level ch1-lvl1 --data-dir " + data.path(), data);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("(target 20)"), std::string::npos) << "the level's point target";
    const std::string last = LastLine(run.out);
    EXPECT_TRUE(last == "result: win" || last == "result: lose") << last;
}

TEST(DuelToolTest, WrongArgumentsGiveOneLineAndAFailure) {
    EngineTest::TempDir data;
    struct Case {
        std::string args, message;
    };
    const Case cases[] = {
        {"--mode sprint", "--mode"},
        {"--level ch1-lvl1 --mode nolimit", "excludes"},
        {"--target 0", "--target"},
        {"--min-length 0", "--min-length"},
        {"--level no-such-level", "no-such-level"},
    };
    for (const Case& c : cases) {
        // All cases share one directory, but the shell's redirection empties stderr.txt at each
        // run, so the line count below covers this case alone.
        const ToolRun run = RunDuel(c.args + " --data-dir " + data.path(), data);
        EXPECT_NE(run.exitCode, 0) << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.args << ": " << run.err;
        // The arguments must be refused before a duel is played to its result.
        EXPECT_EQ(run.out.find("result:"), std::string::npos) << c.args;
    }
}

}  // namespace
