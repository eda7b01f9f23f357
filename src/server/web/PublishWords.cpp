// brenvo-server publish-words FILE --version V: makes FILE (a JSON array of words, or one word per
// line) the newest downloadable word list.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "server/storage/Storage.h"
#include "server/web/ServerConfig.h"
#include "server/web/Validation.h"

namespace {

using BrenvoServer::IsValidWord;
using BrenvoServer::TrimAscii;

// Reads the words in file order, duplicates dropped. Answers false with `error` set on a bad file.
bool ReadWords(const std::string& text, std::vector<std::string>& words, std::string& error) {
    std::string_view body = text;
    // A leading UTF-8 byte order mark would hide the '[' from the format check below, or stick to
    // the first word of a plain list.
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    const std::string trimmed = TrimAscii(body);
    std::vector<std::string> raw;
    // The first character that is not blank decides the format: '[' means a JSON array, anything
    // else one word per line.
    if (!trimmed.empty() && trimmed.front() == '[') {
        const auto doc = nlohmann::json::parse(trimmed, nullptr, false);
        if (doc.is_discarded() || !doc.is_array()) {
            error = "the file starts like a JSON array but is not valid JSON";
            return false;
        }
        for (const auto& item : doc) {
            if (!item.is_string()) {
                error = "the JSON array must hold only strings";
                return false;
            }
            raw.push_back(item.get<std::string>());
        }
    } else {
        // The lines come from the untrimmed text, so blank lines at the top still count and the
        // number in an error matches the file.
        std::istringstream lines{std::string(body)};
        std::string line;
        while (std::getline(lines, line)) raw.push_back(line);
    }
    std::set<std::string> seen;
    size_t lineNumber = 0;
    for (const std::string& entry : raw) {
        // Counted before blank entries are skipped. In a JSON array it is the position of the
        // item, starting at 1.
        ++lineNumber;
        std::string word = TrimAscii(entry);
        if (word.empty()) continue;
        if (!IsValidWord(word)) {
            error = "entry " + std::to_string(lineNumber) + " is not a single word of 1 to 64 characters";
            return false;
        }
        // The set only spots repeats while the vector keeps the file order, so b, a, b gives b, a.
        // The set takes its copy before the word is moved away.
        if (seen.insert(word).second) words.push_back(std::move(word));
    }
    if (words.empty()) {
        error = "the file holds no words";
        return false;
    }
    return true;
}

}  // namespace

// Returns 0 once the list is published, 2 for an unusable version and 1 for any failure with the
// file, the data folder or the storage.
int RunPublishWords(const std::string& file, const std::string& version, const std::string& dataDir) {
    namespace Storage = BrenvoServer::Storage;
    // "0" is well-formed as a version, so it needs a refusal of its own.
    if (!BrenvoServer::IsValidListVersion(version) || version == "0") {
        std::cerr << "publish-words: the version must be 1 to 64 English letters, digits, '.', '-' or '_' "
                     "(and not \"0\")"
                  << std::endl;
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "publish-words: cannot read " << file << std::endl;
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> words;
    std::string error;
    // The whole file is checked before the database is opened, so one bad entry means nothing is
    // published.
    if (!ReadWords(text.str(), words, error)) {
        std::cerr << "publish-words: " << file << ": " << error << std::endl;
        return 1;
    }
    try {
        std::error_code ec;
        // With an error code passed in, a failure does not throw by itself, and a folder that
        // already exists is not an error. The throw below adds the folder's name to the message.
        std::filesystem::create_directories(dataDir, ec);
        if (ec) throw std::runtime_error("cannot create data folder " + dataDir + ": " + ec.message());
        // The same database as the service: server.json's `database` when the folder has the file.
        std::string database;
        const auto configFile = std::filesystem::path(dataDir) / BrenvoServer::ServerConfig::kFileName;
        // LoadOrCreate is called only when the file is there; otherwise `database` stays empty and
        // Storage is given it that way.
        if (std::filesystem::exists(configFile))
            database = BrenvoServer::ServerConfig::LoadOrCreate(dataDir).database;
        Storage::Storage storage(dataDir, database);
        // The list is serialized once here, and Publish receives both the words and this text, in
        // the same order.
        const std::string json = nlohmann::json(words).dump();
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // A false result means the version name is in use, so a changed list has to be published
        // under a new version.
        if (!storage.words.Publish(version, words, json, now)) {
            std::cerr << "publish-words: version " << version << " is already published" << std::endl;
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "publish-words: " << e.what() << std::endl;
        return 1;
    }
    std::cout << "published word list version " << version << " with " << words.size() << " words"
              << std::endl;
    return 0;
}
