// Feeds arbitrary bytes to the word-list reader. Damaged input must end in NrbfError; whatever it does
// accept must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSeeds.h"
#include "wordstore/NrbfError.h"
#include "wordstore/WordsHolderSerializer.h"

using Brenvo::OfflineDatabase::NrbfError;
using Brenvo::OfflineDatabase::StringListLayout;
using Brenvo::OfflineDatabase::WordsHolder;
using Brenvo::OfflineDatabase::WordsHolderSerializer;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddSeedInputs(argc, argv, BRENVO_NRBF_CORPUS_DIR);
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
    const WordsHolder back =
        WordsHolderSerializer::Deserialize(WordsHolderSerializer::Serialize(holder, layout), &again);
    if (back.version != holder.version || back.words != holder.words || !(again == layout)) std::abort();
    return 0;
}
