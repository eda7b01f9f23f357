#pragma once
// Turns a WordsHolder into the bytes of "/database.data" and back: the record sequence the .NET
// runtime's binary formatter writes for a class with a string `version` and a generic list of strings
// `words`, so files pass both ways between this game and that runtime.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wordstore/WordsHolder.h"

namespace Brenvo::OfflineDatabase {

// The inner state a serialized generic list carries besides its words: the length of its item array
// (slots past the last word are written as nulls) and its change counter.
struct StringListLayout {
    int32_t capacity = 0;
    int32_t changeCount = 0;

    // What a list built for exactly `wordCount` words and then filled one by one holds.
    static StringListLayout For(size_t wordCount);
    bool operator==(const StringListLayout&) const = default;
};

class WordsHolderSerializer {
public:
    static std::string Serialize(const WordsHolder& holder);
    // Throws NrbfError when the layout cannot hold the words.
    static std::string Serialize(const WordsHolder& holder, StringListLayout layout);

    // Throws NrbfError, with an English message naming the fault and its offset, for anything that is
    // not such a record. Bytes after the message end are ignored. `layout`, when given, receives the
    // list's inner state as stored.
    static WordsHolder Deserialize(std::string_view bytes, StringListLayout* layout = nullptr);
};

}  // namespace Brenvo::OfflineDatabase
