#include "server/storage/Storage.h"

#include <filesystem>

namespace BrenvoServer::Storage {

std::string DatabasePath(const std::string& dataDir) {
    return (std::filesystem::path(dataDir) / kDatabaseFileName).string();
}

}  // namespace BrenvoServer::Storage
