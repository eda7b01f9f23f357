/*
 * Reads and replaces whole files through POSIX calls and builds the word store on top of them. A
 * store goes through UpdateDatabase, which saves the version text and then the serialized
 * WordsHolder; the default list takes the same path once its JSON is checked. LoadWords goes the
 * other way, from file through Deserialize into one process-wide optional that later calls return.
 * Storing does not touch that optional, so a list stored after the first load stays unseen until
 * the optional is empty again.
 */
#include "wordstore/OfflineDatabaseCreator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/Paths.h"
#include "engine/Strings.h"
#include "wordstore/NrbfError.h"
#include "wordstore/WordsHolder.h"
#include "wordstore/WordsHolderSerializer.h"

namespace Brenvo::OfflineDatabase {
namespace {

// An empty optional means "not loaded yet", which is different from a loaded list of zero words.
std::optional<std::vector<std::u16string>>& ListOfWords() {
    static std::optional<std::vector<std::u16string>> listOfWords_;
    return listOfWords_;
}

// Reads errno at the time of the call, so a caller that closes or unlinks first has to save errno
// and put it back, or the message would describe the cleanup.
[[noreturn]] void FailErrno(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// The whole file in one read.
std::string ReadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FailErrno("cannot open", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        FailErrno("cannot read", path);
    }
    std::string bytes;
    // The reported size is only a first guess; the loop below finds the real end.
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        // A full buffer must grow before the next read, because asking for zero bytes returns 0
        // and would pass for the end of the file. A 10-byte file reads 10, grows to 4106, reads 0
        // and is cut back to 10.
        if (done == bytes.size()) bytes.resize(bytes.size() + 4096);  // the file grew, or reports no size
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            FailErrno("cannot read", path);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailErrno("cannot write", path);
        // One write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Writes beside the target and renames over it: readers see the old file or the new one, never half.
void ReplaceFile(const std::string& path, std::string_view bytes) {
    // The same folder means the same file system, which rename needs to swap the files in one
    // step.
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) FailErrno("cannot create", temp);
    try {
        WriteAll(fd, bytes, temp);
        // The data must reach the disk before the rename does, or a power cut could leave the new
        // name on an incomplete file.
        if (::fsync(fd) != 0) FailErrno("cannot write", temp);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // Kept outside the try block so that the handler above cannot close the descriptor a second
    // time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        errno = err;
        FailErrno("cannot write", temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        errno = err;
        FailErrno("cannot replace", path);
    }
    // Make the rename itself survive a power cut; a folder that cannot be synced is no reason to fail.
    const size_t slash = path.find_last_of('/');
    // "database.data" gives ".", "/database.data" gives "/", and "/a/database.data" gives "/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool IsWhiteSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Works on UTF-16 because several of the blanks take more than one byte in UTF-8. Text made only
// of blanks becomes empty.
std::string Trim(const std::string& text) {
    const std::u16string wide = Engine::Utf8ToUtf16(text);
    size_t begin = 0;
    size_t end = wide.size();
    while (begin < end && IsWhiteSpace(wide[begin])) ++begin;
    while (end > begin && IsWhiteSpace(wide[end - 1])) --end;
    return Engine::Utf16ToUtf8(std::u16string_view(wide).substr(begin, end - begin));
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string OfflineDatabaseCreator::VersionFilePath() {
    return Engine::Paths::PersistentDataPath() + "/db_version.txt";
}

std::string OfflineDatabaseCreator::DatabaseFilePath() {
    return Engine::Paths::PersistentDataPath() + "/database.data";
}

std::string OfflineDatabaseCreator::CurrentVersion() {
    const std::string path = VersionFilePath();
    if (FileExists(path)) return Trim(ReadFile(path));
    SetCurrentVersion("0");
    return "0";
}

void OfflineDatabaseCreator::SetCurrentVersion(const std::string& version) {
    ReplaceFile(VersionFilePath(), version);
}

bool OfflineDatabaseCreator::HaveDatabase() { return FileExists(DatabaseFilePath()); }

void OfflineDatabaseCreator::UpdateDatabase(const std::string& version,
                                            const std::vector<std::u16string>& words) {
    SetCurrentVersion(version);
    // Serialized completely in memory first, so a list that cannot be serialized leaves the old
    // list file untouched.
    const std::string bytes = WordsHolderSerializer::Serialize(WordsHolder(version, words));
    ReplaceFile(DatabaseFilePath(), bytes);
}

void OfflineDatabaseCreator::SetDefaultDatabase() {
    const std::string path = Engine::Paths::Asset("words/defaultDatabase.json");
    const std::string text = ReadFile(path);
    // With exceptions off, a syntax error yields a discarded value, which is not an array either,
    // so the next check covers both cases.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_array()) throw std::runtime_error("the default word list " + path + " is not a JSON array");
    std::vector<std::u16string> words;
    words.reserve(json.size());
    for (const nlohmann::json& word : json) {
        if (!word.is_string())
            throw std::runtime_error("the default word list " + path + " holds a non-string");
        words.push_back(Engine::Utf8ToUtf16(word.get_ref<const std::string&>()));
    }
    UpdateDatabase("0", words);
}

const std::vector<std::u16string>& OfflineDatabaseCreator::LoadWords() {
    auto& cache = ListOfWords();
    if (!cache) {
        const std::string path = DatabaseFilePath();
        const std::string bytes = ReadFile(path);
        try {
            // Assigned only after Deserialize has returned; a throw leaves the optional empty and
            // the next call reads the file again.
            cache = std::move(WordsHolderSerializer::Deserialize(bytes).words);
        } catch (const NrbfError& e) {
            // Adds the path but keeps the exception type, so handlers for NrbfError still match.
            throw NrbfError(path + ": " + e.what());
        }
    }
    return *cache;
}

// Destroys the vector that LoadWords handed out by reference; references from earlier calls must
// not be used afterwards.
void OfflineDatabaseCreator::ResetCacheForTests() { ListOfWords().reset(); }

}  // namespace Brenvo::OfflineDatabase
