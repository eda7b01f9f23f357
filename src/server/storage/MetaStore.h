#pragma once
// The per-player store of named text values ("meta"): progress lists, owned items, counts.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace BrenvoServer::Storage {

class Database;

enum class MetaWriteOutcome { Written, Exists, TooManyKeys, TooManyBytes };

// What one player may keep: keys, and bytes of keys plus values together.
struct MetaLimits {
    int maxKeys = 256;
    int64_t maxBytes = 1 << 20;
};

class MetaStore {
public:
    explicit MetaStore(Database& db) : db_(db) {}

    // Creates the key; an existing value is kept (Exists), so a repeated set-up loses no progress.
    MetaWriteOutcome Create(int64_t userId, const std::string& key, const std::string& value,
                            MetaLimits limits, int64_t now);
    // Replaces the value, creating the key when the player does not have it yet.
    MetaWriteOutcome Put(int64_t userId, const std::string& key, const std::string& value, MetaLimits limits,
                         int64_t now);
    std::optional<std::string> Get(int64_t userId, const std::string& key);
    bool Delete(int64_t userId, const std::string& key);
    std::vector<std::pair<std::string, std::string>> All(int64_t userId);

private:
    int CountKeys(int64_t userId);
    // Whether the player's bytes, with `key` holding `value` in place of what it holds now, stay within the
    // limit.
    bool FitsBytes(int64_t userId, const std::string& key, const std::string& value, int64_t maxBytes);
    Database& db_;
};

}  // namespace BrenvoServer::Storage
