// Feeds arbitrary bytes to the word-list reader. Damaged input must end in NrbfError; whatever it does
// accept must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/OfflineDatabase/NrbfError.h"
#include "core/OfflineDatabase/WordsHolderSerializer.h"

using Brenvo::OfflineDatabase::NrbfError;
using Brenvo::OfflineDatabase::StringListLayout;
using Brenvo::OfflineDatabase::WordsHolder;
using Brenvo::OfflineDatabase::WordsHolderSerializer;

// Started without a corpus (as fuzz/run.sh does), libFuzzer gets our seed files, read but never written.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        if ((*argv)[i][0] != '-' || std::strncmp((*argv)[i], "-seed_inputs=", 13) == 0) return 0;
    }
    static std::string seeds = "-seed_inputs=";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(BRENVO_NRBF_CORPUS_DIR, ec)) {
        if (seeds.back() != '=') seeds += ',';
        seeds += entry.path().string();
    }
    if (seeds.back() == '=') return 0;
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.push_back(seeds.data());
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    WordsHolder holder;
    StringListLayout layout;
    try {
        holder = WordsHolderSerializer::Deserialize(bytes, &layout);
    } catch (const NrbfError&) {
        return 0;
    }
    StringListLayout again;
    const WordsHolder back = WordsHolderSerializer::Deserialize(WordsHolderSerializer::Serialize(holder, layout), &again);
    if (back.version != holder.version || back.words != holder.words || !(again == layout)) std::abort();
    return 0;
}
