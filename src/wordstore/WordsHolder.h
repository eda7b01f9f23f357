#pragma once
// The record stored in "/database.data": a word list and the version it was stored under.

#include <string>
#include <utility>
#include <vector>

namespace Brenvo::OfflineDatabase {

class WordsHolder {
public:
    WordsHolder() = default;
    WordsHolder(std::string version, std::vector<std::u16string> words)
        : version(std::move(version)), words(std::move(words)) {}

    std::string version;                // UTF-8; written, never read back by the game
    std::vector<std::u16string> words;  // in the order received
};

}  // namespace Brenvo::OfflineDatabase
