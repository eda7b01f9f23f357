// brenvo-words: stores word lists in a data folder the way the game does, and reads them back.
//   brenvo-words build --data-dir DIR --version V FILE   (FILE: a JSON array, or one word per line)
//   brenvo-words dump  --data-dir DIR [--json]           (first line "version V", then one word per line)
//   brenvo-words stats --data-dir DIR
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Strings.h"
#include "tools/words/WordListFile.h"
#include "wordstore/OfflineDatabaseCreator.h"
#include "wordstore/WordsHolderSerializer.h"

namespace {

using Brenvo::OfflineDatabase::OfflineDatabaseCreator;
using Brenvo::OfflineDatabase::WordsHolder;

// Trims the ends of the whole file, not of its first line: " 1.2\n" has begin 1 and last 3, so 3
// characters remain, "1.2". A blank or unreadable file gives an empty version.
std::string TrimmedVersionFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string v = text.str();
    const size_t begin = v.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return v.substr(begin, v.find_last_not_of(" \t\r\n") - begin + 1);
}

// The stored list of DIR, with the version the game sees: the version file, or the record's own.
WordsHolder ReadDataFolder(const std::string& dir) {
    // Checked before the data path is set: Build counts on SetPersistentDataPath to make a missing
    // folder, and a mere read should report it instead.
    if (!std::filesystem::is_directory(dir)) throw std::runtime_error("no data folder " + dir);
    // The OfflineDatabaseCreator calls below take no folder, so the path must be set before the
    // first of them.
    Engine::Paths::SetPersistentDataPath(dir);
    if (!OfflineDatabaseCreator::HaveDatabase()) {
        throw std::runtime_error(dir + " holds no word list (no database.data)");
    }
    WordsHolder holder;
    holder.words = OfflineDatabaseCreator::LoadWords();
    const std::string versionFile = OfflineDatabaseCreator::VersionFilePath();
    if (std::filesystem::exists(versionFile)) {
        holder.version = TrimmedVersionFile(versionFile);
    } else {
        // LoadWords hands back the words alone, so the record is read a second time to get at its
        // version.
        std::ifstream in(OfflineDatabaseCreator::DatabaseFilePath(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        holder.version = Brenvo::OfflineDatabase::WordsHolderSerializer::Deserialize(bytes.str()).version;
    }
    return holder;
}

// The list is read first, so a bad one fails before the data folder is created or its stored list
// replaced.
void Build(const std::string& dir, const std::string& version, const std::string& file) {
    const std::vector<std::u16string> words = Brenvo::Tools::ReadWordListFile(file);
    // A path that does not exist yet passes; only something else already in the folder's place is
    // refused.
    if (std::filesystem::exists(dir) && !std::filesystem::is_directory(dir)) {
        throw std::runtime_error(dir + " is not a folder");
    }
    Engine::Paths::SetPersistentDataPath(dir);
    // Setting the path reports no failure here, so the folder itself is looked for before anything
    // is stored.
    if (!std::filesystem::is_directory(dir)) throw std::runtime_error("cannot create data folder " + dir);
    OfflineDatabaseCreator::UpdateDatabase(version, words);
    std::cout << "stored " << words.size() << " words under version " << version << " in " << dir << "\n";
}

// Both forms print the words in stored order, repeats included. The text form puts the version on
// the first line, so a reader must skip that line to get the words alone.
void Dump(const std::string& dir, bool json) {
    const WordsHolder holder = ReadDataFolder(dir);
    if (json) {
        nlohmann::ordered_json out;
        out["version"] = holder.version;
        // words refers into out. An ordered_json object keeps its members in a vector, so adding
        // another key after this line could move them and leave the reference dangling.
        nlohmann::ordered_json& words = out["words"] = nlohmann::ordered_json::array();
        for (const std::u16string& w : holder.words) words.push_back(Engine::Utf16ToUtf8(w));
        // Indent -1 keeps everything on one line. The replace handler puts U+FFFD in place of
        // invalid UTF-8, where the default would throw; the version comes from a file whose
        // encoding is not checked here.
        std::cout << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return;
    }
    std::string text = "version " + holder.version + "\n";
    for (const std::u16string& w : holder.words) {
        text += Engine::Utf16ToUtf8(w);
        text += '\n';
    }
    std::cout << text;
}

// Prints the most frequent letter first. The map yields letters in code unit order and the stable
// sort keeps that order for ties, so output is the same on each run: a 2, b 5, c 2 prints as b, a,
// c.
void PrintLetters(const char* title, const std::map<char16_t, size_t>& counts) {
    std::vector<std::pair<char16_t, size_t>> sorted(counts.begin(), counts.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::cout << title << ":\n";
    for (const auto& [letter, count] : sorted) {
        std::cout << "  " << Engine::Utf16ToUtf8(std::u16string(1, letter)) << " " << count << "\n";
    }
}

// Lengths are counted in UTF-16 units, so a zero-width non-joiner inside a word adds one.
void Stats(const std::string& dir) {
    const WordsHolder holder = ReadDataFolder(dir);
    std::map<size_t, size_t> lengths;
    std::map<char16_t, size_t> first;
    std::map<char16_t, size_t> last;
    size_t letters = 0;
    for (const std::u16string& w : holder.words) {
        ++lengths[w.size()];
        letters += w.size();
        // An empty word is counted under length 0 and in the mean, but front() and back() on it
        // would be undefined.
        if (w.empty()) continue;
        ++first[w.front()];
        ++last[w.back()];
    }
    std::cout << "version " << holder.version << "\n";
    std::cout << "count " << holder.words.size() << "\n";
    // Guards the division: an empty list prints no mean. Lengths 3, 4 and 4 give 11 / 3, printed
    // as 3.67.
    if (!holder.words.empty()) {
        char mean[32];
        std::snprintf(mean, sizeof mean, "%.2f", static_cast<double>(letters) / holder.words.size());
        std::cout << "mean length " << mean << "\n";
    }
    std::cout << "lengths:\n";
    for (const auto& [length, count] : lengths) std::cout << "  " << length << " " << count << "\n";
    PrintLetters("first letters", first);
    PrintLetters("last letters", last);
}

}  // namespace

int main(int argc, char** argv) {
    // Keeps engine log lines off stderr, leaving it to this tool's own one-line errors.
    Engine::Log::SetStderrEnabled(false);
    CLI::App app{"Builds and inspects the word-list data folders of the game."};
    // Exactly one subcommand must be given. That is why the three can share dataDir, and why just
    // one of the parsed() tests below holds.
    app.require_subcommand(1);
    std::string dataDir;
    std::string version;
    std::string file;
    bool json = false;

    CLI::App* build = app.add_subcommand(
        "build", "Store a word list (a JSON array, or one word per line) in a data folder");
    build->add_option("--data-dir", dataDir, "data folder to write")->required();
    build->add_option("--version", version, "version to store the list under")->required();
    build->add_option("FILE", file, "word list: a JSON array of strings, or one word per line")->required();

    CLI::App* dump = app.add_subcommand("dump", "Print the stored version and words");
    dump->add_option("--data-dir", dataDir, "data folder to read")->required();
    dump->add_flag("--json", json, "print {\"version\": ..., \"words\": [...]} instead");

    CLI::App* stats = app.add_subcommand("stats", "Print counts and histograms of the stored list");
    stats->add_option("--data-dir", dataDir, "data folder to read")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Both help requests derive from ParseError, so their handlers must stand before the
        // general one. exit() prints the help text and returns 0.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "brenvo-words: " << e.what() << " (see --help)\n";
        // 2 means a wrong command line; 1, further down, means the command itself failed.
        return 2;
    }

    try {
        if (build->parsed()) Build(dataDir, version, file);
        if (dump->parsed()) Dump(dataDir, json);
        if (stats->parsed()) Stats(dataDir);
    } catch (const std::exception& e) {
        std::string message = e.what();
        // Messages from libraries may span lines; joining them keeps each failure on one line for
        // scripts that read stderr.
        std::replace(message.begin(), message.end(), '\n', ' ');
        std::cerr << "brenvo-words: " << message << "\n";
        return 1;
    }
    return 0;
}
