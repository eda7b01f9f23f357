/*
 * Counts the storage errors constructed in this process, whether or not they are later caught.
 */
#include <atomic>

#include "server/storage/Database.h"

namespace BrenvoServer::Storage {

namespace {
// Relaxed ordering is enough because no other data is published through the counter.
std::atomic<uint64_t> errors{0};
}

StorageError::StorageError(const std::string& what) : std::runtime_error(what) {
    errors.fetch_add(1, std::memory_order_relaxed);
}

uint64_t ErrorCount() { return errors.load(std::memory_order_relaxed); }

}  // namespace BrenvoServer::Storage
