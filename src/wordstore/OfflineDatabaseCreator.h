#pragma once
// The local word list store: the list and its version in two files of the persistent data folder, and
// the list in memory once loaded. The first load of a run fixes the in-memory list for the whole run.

#include <string>
#include <vector>

namespace Brenvo::OfflineDatabase {

class OfflineDatabaseCreator {
public:
    // The stored list's version, trimmed; creates the version file with "0" when it is missing.
    static std::string CurrentVersion();
    static void SetCurrentVersion(const std::string& version);

    static bool HaveDatabase();
    static std::string VersionFilePath();
    static std::string DatabaseFilePath();

    // Writes the version first, then the list. The list file is replaced whole (written beside it and
    // renamed over it), so an interrupted store leaves the previous list readable. Throws on failure.
    static void UpdateDatabase(const std::string& version, const std::vector<std::u16string>& words);
    // Stores the shipped "defaultDatabase" list under version "0".
    static void SetDefaultDatabase();
    // The run's word list: loaded from the file on the first call, the same list afterwards. Throws when
    // the file is missing or damaged; the next call tries again.
    static const std::vector<std::u16string>& LoadWords();

    // Forgets the in-memory list, as a new run would.
    static void ResetCacheForTests();
};

}  // namespace Brenvo::OfflineDatabase
