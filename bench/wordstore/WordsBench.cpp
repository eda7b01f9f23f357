// LoadWords (read "/database.data", parse the record, decode every word to UTF-16) against a baseline
// that reads the same file in one go and copies each word's bytes into a string of its own. Two sizes:
// the default list and the whole Persian dictionary, which a server might publish as it is.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Strings.h"
#include "tools/wordfilter/WordFilter.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace {

using Brenvo::OfflineDatabase::OfflineDatabaseCreator;

struct StoredList {
    std::string folder;
    size_t words = 0;
    std::vector<std::pair<size_t, size_t>> wordBytes;  // offset and length of each word in the file
};

std::vector<std::u16string> DefaultList() {
    std::ifstream in(std::string(BRENVO_BUILD_ASSETS_DIR) + "/words/defaultDatabase.json");
    if (!in) throw std::runtime_error("build the brenvo_default_words target first");
    std::vector<std::u16string> words;
    for (const std::string& w : nlohmann::json::parse(in).get<std::vector<std::string>>()) {
        words.push_back(Engine::Utf8ToUtf16(w));
    }
    return words;
}

// Stores the list in a data folder of its own, once per run of the benchmark.
const StoredList& Stored(const std::string& name) {
    static std::map<std::string, StoredList> lists;
    if (const auto it = lists.find(name); it != lists.end()) return it->second;

    const std::vector<std::u16string> words =
        name == "default" ? DefaultList() : Brenvo::Tools::ReadHunspellDictionary(BRENVO_FA_DICTIONARY);
    std::string folder = (std::filesystem::temp_directory_path() / "brenvo-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make a temporary folder");
    Engine::Paths::SetPersistentDataPath(folder);
    OfflineDatabaseCreator::UpdateDatabase("1", words);

    // The words are the last records before the message end: string records of id, length and bytes.
    StoredList list{folder, words.size(), {}};
    size_t end = std::filesystem::file_size(folder + "/database.data") - 1;
    list.wordBytes.resize(words.size());
    for (size_t i = words.size(); i-- > 0;) {
        const size_t length = Engine::Utf16ToUtf8(words[i]).size();
        end -= length;
        list.wordBytes[i] = {end, length};
        end -= 5 + (length < 0x80 ? 1 : length < 0x4000 ? 2 : 3);
    }
    return lists.emplace(name, std::move(list)).first->second;
}

std::string ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    return bytes;
}

void BM_LoadWords(benchmark::State& state, const std::string& name) {
    const StoredList& list = Stored(name);
    Engine::Paths::SetPersistentDataPath(list.folder);
    for (auto _ : state) {
        OfflineDatabaseCreator::ResetCacheForTests();
        benchmark::DoNotOptimize(OfflineDatabaseCreator::LoadWords().data());
    }
    OfflineDatabaseCreator::ResetCacheForTests();
    state.counters["words"] = static_cast<double>(list.words);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.words));
}

void BM_ReadAndCopyBaseline(benchmark::State& state, const std::string& name) {
    const StoredList& list = Stored(name);
    const std::string path = list.folder + "/database.data";
    for (auto _ : state) {
        const std::string bytes = ReadWholeFile(path);
        std::vector<std::string> words;
        words.reserve(list.wordBytes.size());
        for (const auto& [offset, length] : list.wordBytes) words.emplace_back(bytes.data() + offset, length);
        benchmark::DoNotOptimize(words.data());
    }
    state.counters["words"] = static_cast<double>(list.words);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.words));
}

BENCHMARK_CAPTURE(BM_ReadAndCopyBaseline, default_list, std::string("default"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadWords, default_list, std::string("default"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadAndCopyBaseline, whole_dictionary, std::string("dictionary"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadWords, whole_dictionary, std::string("dictionary"))->Unit(benchmark::kMillisecond);

}  // namespace
