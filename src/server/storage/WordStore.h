#pragma once
// Words on the service side: players' suggestions, words players entered that the list lacked, the
// published word-list versions and the one-time tokens through which a device downloads one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace BrenvoServer::Storage {

class Database;

enum class SuggestOutcome { Stored, AlreadySuggested, InCurrentList };

struct WordListVersion {
    int64_t id = 0;
    std::string version;
    int64_t wordCount = 0;
};

class WordStore {
public:
    explicit WordStore(Database& db) : db_(db) {}

    SuggestOutcome Suggest(int64_t userId, const std::string& word, int64_t now);
    int64_t SuggestionCount(const std::string& word);
    // Counts a report of each word the current list lacks; the list's own words are left out.
    void AddMissingWords(const std::vector<std::string>& words, int64_t now);
    int64_t MissingWordReports(const std::string& word);

    // False when the version name is taken. `wordsJson` is the JSON array served for download.
    bool Publish(const std::string& version, const std::vector<std::string>& words,
                 const std::string& wordsJson, int64_t now);
    std::optional<WordListVersion> Current();
    bool InCurrentList(const std::string& word);

    // A one-time token (returned in clear only here) for downloading list `listId`.
    std::string IssueDownloadToken(int64_t listId, const std::string& deviceId, int64_t now,
                                   int64_t lifetimeMs);
    // The version of the newest live token this device holds, so that the version it is told matches
    // the list it is about to download even when a newer list was published in between.
    std::optional<std::string> PendingVersionFor(const std::string& deviceId, int64_t now);
    // Marks the token used and answers the words of its list; nothing for an unknown, used or expired token.
    std::optional<std::string> ConsumeDownloadToken(const std::string& token, int64_t now);

private:
    Database& db_;
};

}  // namespace BrenvoServer::Storage
