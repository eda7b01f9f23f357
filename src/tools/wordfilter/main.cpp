// brenvo-wordfilter: makes the default word list from a Persian hunspell dictionary.
//   brenvo-wordfilter --dic FILE --out FILE.json [--all]
// --all writes every entry of the dictionary instead (the largest list a server might publish).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/Strings.h"
#include "tools/wordfilter/WordFilter.h"

namespace {

// Each word goes into one JSON array in the order given, converted to UTF-8, and the whole array
// is written as a single line. A failed write, directory creation or rename ends in an exception
// that main reports.
void WriteJson(const std::vector<std::u16string>& words, const std::string& path) {
    nlohmann::json array = nlohmann::json::array();
    for (const std::u16string& w : words) array.push_back(Engine::Utf16ToUtf8(w));
    const std::filesystem::path out(path);
    // A bare name such as words.json has no parent path, so there is no directory to create.
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path());
    // Written beside the target and renamed, so an interrupted build never leaves half a list.
    const std::string temp = path + ".tmp";
    {
        // The inner block destroys the stream before the rename, so its buffer is flushed and the
        // file closed by the time it gets its final name.
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << array.dump() << '\n';
        if (!file) throw std::runtime_error("cannot write " + temp);
    }
    std::filesystem::rename(temp, out);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Makes the default word list from a Persian hunspell dictionary."};
    std::string dic;
    std::string out;
    bool all = false;
    app.add_option("--dic", dic, "hunspell dictionary (.dic)")->required();
    app.add_option("--out", out, "JSON array of words to write")->required();
    app.add_flag("--all", all, "write every dictionary entry, unfiltered");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help
        // would end as an error with status 2.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "brenvo-wordfilter: " << e.what() << "\n";
        return 2;
    }
    try {
        const std::vector<std::u16string> dictionary = Brenvo::Tools::ReadHunspellDictionary(dic);
        if (all) {
            // With --all the filter is skipped, so repeated entries and their original spelling
            // stay as read.
            WriteJson(dictionary, out);
            std::cout << "wrote " << dictionary.size() << " entries to " << out << "\n";
            return 0;
        }
        const Brenvo::Tools::WordFilterResult r = Brenvo::Tools::FilterBaseWords(dictionary);
        WriteJson(r.kept, out);
        // The counts need not add up to the dictionary size: repeats are skipped uncounted, and
        // hamza spellings are extra. With 10 entries, 1 repeat, 3 dropped and 1 hamza spelling
        // added, 7 are kept. A rescued word can still be dropped as a dead end or for a letter
        // without a key, and then counts twice.
        std::cout << "kept " << r.kept.size() << " of " << dictionary.size()
                  << " entries (dropped: " << r.withJoiner << " with a non-joiner, " << r.oneLetter
                  << " one-letter, " << r.infinitiveTwins << " infinitive twins, " << r.inflected
                  << " inflected, " << r.conjugated << " conjugated, " << r.prefixedVerb
                  << " prefixed verbs, " << r.deadEnds << " dead ends, " << r.withoutKey
                  << " with a letter without a key; rescued " << r.rescued << "; added " << r.hamzaSpellings
                  << " hamza spellings listed only in the plural) -> " << out << "\n";
    } catch (const std::exception& e) {
        std::cerr << "brenvo-wordfilter: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
