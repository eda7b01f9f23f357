#pragma once
// The referee's own copy of the word list, and where it comes from: a file named in the settings, else
// the newest list published on the web service's database, else the list shipped with the game.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wordrules/WordList.h"

namespace BrenvoServer::Storage {
class Database;
}

namespace BrenvoServer::Game {

class WordList {
public:
    WordList() = default;
    explicit WordList(const std::vector<std::string>& words);
    // A JSON array of words or one word per line; white space around words and empty lines are dropped.
    // Throws std::runtime_error for a JSON array that holds something other than strings.
    static WordList FromText(std::string_view text);

    bool Contains(std::string_view word) const;  // UTF-8, as it is
    size_t Size() const { return words_.size(); }
    // The words as the judgement reads them (16-bit characters, each once).
    const Brenvo::Rules::WordList& Words() const { return words_; }

private:
    Brenvo::Rules::WordList words_;
};

class WordSource {
public:
    // `wordsFile` non-empty: that file only (it must load). Otherwise `db` (may be null) is asked for the
    // newest published list, and `defaultFile` serves while none is published.
    WordSource(std::string wordsFile, Storage::Database* db, std::string defaultFile);

    // The list to start a match with. Looks for a newly published list at most every few seconds; a
    // match keeps the list it started with.
    std::shared_ptr<const WordList> Current();
    // Like Current, but never reads the database: the list as last loaded. `recheck` is set when it is
    // time to look for a newer one; the caller then runs Recheck where blocking does no harm.
    std::shared_ptr<const WordList> Loaded(bool& recheck);
    void Recheck();
    std::string Origin() const;  // for the start-up line

private:
    struct Published {
        int64_t id = 0;
        std::shared_ptr<const WordList> list;
    };
    void LoadPublished(bool force);
    std::optional<Published> ReadNewer(int64_t known) const;  // reads the database; takes no lock of ours
    void Adopt(Published published);

    const std::string wordsFile_;
    Storage::Database* db_;
    const std::string defaultFile_;
    mutable std::mutex mutex_;
    std::shared_ptr<const WordList> list_;
    int64_t publishedId_ = 0;
    std::string origin_;
    std::chrono::steady_clock::time_point checkedAt_{};
    bool rechecking_ = false;
};

}  // namespace BrenvoServer::Game
