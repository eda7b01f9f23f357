#pragma once
// Raised when bytes are not a word-list record we can read. The message is English and says what and
// where (byte offset), so a damaged file can be told from a missing one.

#include <stdexcept>
#include <string>

namespace Brenvo::OfflineDatabase {

class NrbfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Brenvo::OfflineDatabase
