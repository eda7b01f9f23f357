/*
 * Works out which database to open from the data folder and the configured setting.
 */
#include "server/storage/Storage.h"

#include <filesystem>

namespace BrenvoServer::Storage {

std::string DatabasePath(const std::string& dataDir) {
    return (std::filesystem::path(dataDir) / kDatabaseFileName).string();
}

std::string DatabaseLocation(const std::string& dataDir, const std::string& setting) {
    if (setting.empty()) return DatabasePath(dataDir);
    // Tested before the path is joined, or a connection string would become a file name. Below,
    // "x.db" with folder "data" gives data/x.db, while an absolute path replaces the folder.
    if (IsPostgresLocation(setting)) return setting;
    return (std::filesystem::path(dataDir) / setting).string();
}

}  // namespace BrenvoServer::Storage
