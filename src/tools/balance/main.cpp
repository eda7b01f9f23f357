// brenvo-balance: how often the player's side wins each campaign level.
//   brenvo-balance [--runs N] [--level ID]... [--seed N] [--csv FILE] [--data-dir DIR]
//                  [--think-median S] [--think-spread X] [--per-letter S] [--scarcity X] [--no-letter-choice]
//                  [--max-seconds S]
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "app/GameScene.h"
#include "campaign/Campaign/CampaignData.h"
#include "core/Duel/DuelRandom.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Runtime.h"
#include "tools/balance/BalanceRun.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace {

// Returns the exit code, so a caller can print and leave in one statement. Failures of the run
// give 1; a bad command line gives 2.
int Fail(const std::string& message) {
    std::cerr << "brenvo-balance: " << message << "\n";
    return 1;
}

// A scratch data folder for the run's word list and settings, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device r;
        // The random number keeps runs that go on at the same time out of each other's folders.
        path_ = (std::filesystem::temp_directory_path() / ("brenvo-balance-" + std::to_string(r()))).string();
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the program.
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    std::vector<std::string> levels;
    // The default is fixed, so two runs without --seed start from the same generator state.
    uint64_t seed = 1;
    std::string csv = "balance.csv";
    std::string dataDir;
    double maxSeconds = 900;
    Brenvo::Tools::PlayerModel player;
    bool noLetterChoice = false;

    CLI::App app{"Plays every campaign level against the computer and reports the player's win rate",
                 "brenvo-balance"};
    app.add_option("--runs", runs, "duels per level")->check(CLI::PositiveNumber);
    app.add_option("--level", levels, "only these levels (repeatable)");
    app.add_option("--seed", seed,
                   "makes the shuffles, the computer's choices and the thinking times repeatable");
    app.add_option("--csv", csv, "where the table is written as CSV (\"-\": standard output only)");
    app.add_option("--data-dir", dataDir, "data folder for the word list (default: a temporary one)");
    // The options write straight into the model, so one that is not given keeps the default from
    // PlayerModel. A median of 0 is allowed and leaves only the typing time.
    app.add_option("--think-median", player.thinkMedian, "the player's median time to find a word, seconds")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--think-spread", player.thinkSpread,
                   "spread of the player's thinking times (log-normal sigma)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--per-letter", player.perLetter, "typing time per letter, seconds")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--scarcity", player.scarcity, "how much fewer candidate words slow the player")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--no-letter-choice", noLetterChoice, "never choose the computer's next letter");
    bool hintOnly = false;
    app.add_flag("--hint-only", hintOnly,
                 "play the hint search's word in Survival too, not the shortest one");
    app.add_option("--max-seconds", maxSeconds, "game seconds after which an unfinished duel counts as lost")
        ->check(CLI::PositiveNumber);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help
        // would be reported as an error with code 2.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "brenvo-balance: " << e.what() << "\n";
        return 2;
    }
    // Both flags switch a behaviour off, while the model's fields say that it is on, hence the
    // negation.
    player.chooseLetters = !noLetterChoice;
    player.shortInSurvival = !hintOnly;

    Engine::Log::SetStderrEnabled(false);
    try {
        // Declared before the runtime, the folder is destroyed after it, so the files stay in
        // place while the runtime shuts down. It is created even when --data-dir is given, but
        // then stays unused.
        ScratchFolder scratch;
        Engine::Paths::SetPersistentDataPath(dataDir.empty() ? scratch.path() : dataDir);
        const auto& campaign = Brenvo::Campaign::CampaignData::Shipped();
        // Every id is checked before the first duel, so a mistyped one fails at once and not after
        // a long run.
        for (const std::string& id : levels)
            if (!campaign.FindLevel(id)) return Fail("no campaign level \"" + id + "\"");

        using Brenvo::OfflineDatabase::OfflineDatabaseCreator;
        // The data path has to be set by now. A database already found there is kept, so
        // --data-dir can supply its own word list.
        if (!OfflineDatabaseCreator::HaveDatabase()) OfflineDatabaseCreator::SetDefaultDatabase();
        OfflineDatabaseCreator::LoadWords();
        Brenvo::App::RegisterGameScene();
        // Seeded once for the whole program: picking a single level with --level can give it other
        // figures than a full run with the same seed.
        Brenvo::Duel::DuelRandom::Seed(seed);

        // PlayOnce works on the current runtime, so this has to exist before the first level is
        // played.
        Engine::Runtime runtime;
        Brenvo::Tools::BalanceRun balance(player, maxSeconds);
        std::vector<Brenvo::Tools::LevelStats> stats;
        for (const auto& chapter : campaign.chapters) {
            for (const auto& level : chapter.chapterLevels) {
                // An empty list of ids means that every level is played.
                if (!levels.empty() && std::find(levels.begin(), levels.end(), level.levelId) == levels.end())
                    continue;
                stats.push_back(balance.PlayLevel(campaign.chapters, chapter, level, runs));
                // Progress goes to standard error, so redirected standard output holds the table
                // alone.
                std::cerr << level.levelId << ": " << stats.back().WinRate() << "%\n";
            }
        }
        // The table is printed before the file is opened, so an unwritable path does not lose the
        // results.
        std::cout << Brenvo::Tools::BalanceRun::Table(stats);
        if (csv != "-") {
            // Binary mode keeps the line ends as "\n" on Windows too.
            std::ofstream out(csv, std::ios::binary);
            if (!out) return Fail("cannot write " + csv);
            out << Brenvo::Tools::BalanceRun::Csv(stats);
        }
    } catch (const std::exception& e) {
        // The scratch folder has already been removed here, because unwinding left its scope.
        return Fail(e.what());
    }
    return 0;
}
