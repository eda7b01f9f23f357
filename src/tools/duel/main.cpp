// brenvo-duel: a duel against the computer in the terminal.
//   brenvo-duel [--data-dir DIR] [--level ID | --mode survival|nolimit|limitnextletter --target N
//               --turn-seconds S --min-length N --excluded LETTERS --hard] [--autoplay] [--seed N]
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "core/Duel/DuelRandom.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Runtime.h"
#include "tools/duel/DuelSession.h"
#include "tools/duel/DuelSetup.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace {

using Brenvo::OfflineDatabase::OfflineDatabaseCreator;

// Returns the exit code 1, so a caller can print and leave in one statement; command line and
// setup problems use 2 instead.
int Fail(const std::string& message) {
    std::cerr << "brenvo-duel: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Brenvo::Tools::DuelOptions o;
    CLI::App app{"A duel against the computer in the terminal", "brenvo-duel"};
    app.add_option("--data-dir", o.dataDir, "the game's data folder (word list, settings, log)");
    auto* level = app.add_option("--level", o.level, "play a campaign level by its id");
    std::vector<CLI::Option*> rules{
        app.add_option("--mode", o.mode, "survival, nolimit or limitnextletter")
            ->check(CLI::IsMember({"survival", "nolimit", "limitnextletter"})),
        app.add_option("--target", o.target, "points to win (nolimit, limitnextletter)"),
        app.add_option("--turn-seconds", o.turnSeconds, "seconds per turn"),
        app.add_option("--min-length", o.minLength, "minimum word length, -1 for none"),
        app.add_option("--excluded", o.excluded, "letters no word may contain"),
        app.add_flag("--hard", o.hard, "the computer's words are not capped in length"),
    };
    // Giving --level together with any of these rule options is a parse error, so a rule is never
    // silently ignored in favour of the level.
    for (CLI::Option* rule : rules) level->excludes(rule);
    app.add_flag("--autoplay", o.autoplay, "the hint search plays your side on the virtual clock");
    // Parsed into a plain variable and copied to the options only if the flag was given, so --seed
    // 0 is a real seed and differs from no seed.
    uint64_t seed = 0;
    auto* seedOption =
        app.add_option("--seed", seed, "makes the shuffle and the computer's choices repeatable");
    try {
        // The help request is itself a kind of ParseError, so its handler must come first;
        // otherwise --help would be reported as an error with code 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "brenvo-duel: " << e.what() << "\n";
        return 2;
    }
    if (*seedOption) o.seed = seed;

    // Keeps log lines out of the terminal, where the board and the prompt are drawn; they go to
    // the log file opened below.
    Engine::Log::SetStderrEnabled(false);
    try {
        if (!o.dataDir.empty()) {
            // Only an existing path that is not a folder is refused; a path that does not exist
            // yet is accepted.
            if (std::filesystem::exists(o.dataDir) && !std::filesystem::is_directory(o.dataDir))
                return Fail(o.dataDir + " is not a folder");
            Engine::Paths::SetPersistentDataPath(o.dataDir);
        }
        // Must follow SetPersistentDataPath, because the log's location is taken from that path.
        Engine::Log::OpenFile(Engine::Paths::PersistentDataPath() + "/brenvo-duel.log");
        // The session works through Runtime::Current(), so the runtime is created before it and
        // lives until the duel is over.
        Engine::Runtime runtime;

        // Built before the word list is loaded, so a bad rule or level id fails without that wait.
        const DataHolder::Intent intent =
            o.level.empty() ? Brenvo::Tools::RulesIntent(o) : Brenvo::Tools::LevelIntent(o.level);

        // The default word list is installed only when there is none, which leaves an existing one
        // untouched.
        if (!OfflineDatabaseCreator::HaveDatabase()) OfflineDatabaseCreator::SetDefaultDatabase();
        const size_t words = OfflineDatabaseCreator::LoadWords().size();

        // Seeding comes before the session runs, because the duel draws from this generator, for
        // example for the autoplay thinking times.
        if (o.seed)
            Brenvo::Duel::DuelRandom::Seed(*o.seed);
        else
            Brenvo::Duel::DuelRandom::SeedFromDevice();

        std::cout << "word list: " << words << " words\n";
        Brenvo::Tools::DuelSession session(std::cout, o.autoplay);
        const bool won = session.Run(intent);
        // A lost duel also exits with 0; the result is told by this line alone.
        std::cout << "result: " << (won ? "win" : "lose") << std::endl;
        // DuelSetupError derives from std::runtime_error, so its handler has to stand before the
        // general one to keep exit code 2.
        return 0;
    } catch (const Brenvo::Tools::DuelSetupError& e) {
        std::cerr << "brenvo-duel: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
