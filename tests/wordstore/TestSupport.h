/*
 * Isolates each test on disk and in memory. SetUp makes a temporary folder, points the global data
 * path at it and clears the store's cached list; TearDown clears the cache again and deletes the
 * folder. Path and cache belong to the whole process, so a derived fixture has to call both base
 * methods, and dir_ is empty until the base SetUp has run.
 */
#pragma once
// Shared by the word-list tests: a fresh data folder per test, file helpers, the fixture's words.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Paths.h"
#include "engine/Strings.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace WordsTest {

// A file that cannot be opened reads as an empty string, not as an error.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string DataFile(const std::string& name) {
    return std::string(BRENVO_TEST_DATA_DIR) + "/" + name;
}

inline std::vector<std::u16string> ToU16(const std::vector<std::string>& words) {
    std::vector<std::u16string> out;
    for (const std::string& w : words) out.push_back(Engine::Utf8ToUtf16(w));
    return out;
}

inline std::vector<std::u16string> ReadJsonWords(const std::string& path) {
    return ToU16(nlohmann::json::parse(ReadBytes(path)).get<std::vector<std::string>>());
}

// Words like a real list: Persian letters, lengths 2 to 9.
inline std::vector<std::u16string> MakeWords(size_t count) {
    static const std::u16string letters = u"آابپتجچحخدذرزسشژثقلظطضصهگکفنیو";
    std::vector<std::u16string> words;
    words.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::u16string w;
        // The length is 2 + i % 8, and each step feeds i back in, so the list is the same on every
        // run. With 30 letters, word 31 takes the indexes 1, 2, 2 and so on for 9 letters.
        for (size_t n = i; w.size() < 2 + i % 8; n = n / letters.size() + i)
            w.push_back(letters[n % letters.size()]);
        words.push_back(std::move(w));
    }
    return words;
}

// A new, empty persistent data folder for each test, and a store that has loaded nothing yet.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "brenvo-words-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so pattern then holds the real path.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        Engine::Paths::SetPersistentDataPath(dir_);
        Brenvo::OfflineDatabase::OfflineDatabaseCreator::ResetCacheForTests();
    }
    void TearDown() override {
        Brenvo::OfflineDatabase::OfflineDatabaseCreator::ResetCacheForTests();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

}  // namespace WordsTest
