// brenvo-balance on the command line: a short run, its CSV, and its refusals.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The tool is run as a separate process and judged by its exit status, its printed text and the
// CSV it leaves behind. Balance builds a shell command, reads the output to its end and returns
// both results in a ToolRun.
struct ToolRun {
    int status = -1;
    std::string out;
};

ToolRun Balance(const std::string& arguments) {
    // Error output is merged in, so refusals can be searched too. The arguments reach the shell as
    // written; a path with spaces would need quoting by the caller.
    const std::string command = std::string(BRENVO_BALANCE_TOOL) + " " + arguments + " 2>&1";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
    // pclose gives a wait status, not the exit code. A tool ended by a signal has no exit code and
    // is reported as -1.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(BalanceTool, PlaysALevelAndWritesItsRow) {
    const std::string csv = (std::filesystem::temp_directory_path() / "brenvo-balance-test.csv").string();
    const ToolRun run = Balance("--runs 2 --level ch1-lvl1 --seed 7 --csv " + csv);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("ch1-lvl1"), std::string::npos);
    std::ifstream in(csv);
    std::stringstream text;
    text << in.rdbuf();
    const std::string rows = text.str();
    EXPECT_EQ(rows.rfind("chapter,level,mode,", 0), 0u);
    // The leading newline ties the match to the start of a row.
    EXPECT_NE(rows.find("\nchapter-1,ch1-lvl1,NoLimit,20,30.0,-1,,false,2,"), std::string::npos) << rows;
    std::filesystem::remove(csv);
}

TEST(BalanceTool, RefusesWhatItCannotDo) {
    EXPECT_EQ(Balance("--help").status, 0);
    for (const char* arguments : {"--level no-such-level", "--runs 0", "--frobnicate"}) {
        const ToolRun run = Balance(arguments);
        EXPECT_NE(run.status, 0) << arguments;
        EXPECT_NE(run.out.find("brenvo-balance"), std::string::npos) << run.out;
    }
}

}  // namespace
