#pragma once
// Words at the web service: a player's suggestion, the report of words the list lacked, and the
// three-step update of the local word list (download token, version, download).

#include <functional>
#include <string>
#include <vector>

#include "engine/Task.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace Brenvo::ApiRequests {

// Where the update reads the local version and stores a new list.
struct WordListStore {
    std::function<std::string()> currentVersion;
    std::function<void(const std::string& version, const std::vector<std::u16string>& words)> updateDatabase;
};

class WordsApiRequests {
public:
    static Engine::Task<bool> SuggestWord(std::string word);
    // True when the service accepted the report (the caller keeps unreported words otherwise).
    static Engine::Task<bool> AddNotExistsWords(std::vector<std::u16string> words);

    // Never reports a failure: a failed step leaves the local list as it was. Only an answer that is
    // not JSON raises InvalidResponseError.
    static Engine::Task<void> UpdateDatabase(WordListStore store);
    // The update into the game's own word list store. Defined here so that only its callers (which
    // sit above the word duel core) link that store.
    static Engine::Task<void> UpdateDatabase() {
        return UpdateDatabase(WordListStore{&OfflineDatabase::OfflineDatabaseCreator::CurrentVersion,
                                            &OfflineDatabase::OfflineDatabaseCreator::UpdateDatabase});
    }
};

}  // namespace Brenvo::ApiRequests
