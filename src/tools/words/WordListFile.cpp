/*
 * Loads a whole word list into memory and turns it into UTF-16 words. The file is checked and read
 * in one go, a leading byte order mark is removed, and the first visible character then decides
 * between the JSON parser and the line parser. Both parsers stop at the first bad element or line
 * and throw, so a caller gets the full list or nothing. Order and repeated words are kept as they
 * stand in the file.
 */
#include "tools/words/WordListFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "engine/Strings.h"
#include "wordstore/NrbfReader.h"

namespace Brenvo::Tools {
namespace {

// Bytes of 0x80 and above never match, so trimming cannot cut into a multi-byte UTF-8 letter, and
// the result does not depend on the locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::vector<std::u16string> ParseJson(const std::string& path, const std::string& text) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which lets the
    // message name the file.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) throw std::runtime_error(path + " is not a word list: invalid JSON");
    if (!json.is_array())
        throw std::runtime_error(path + " is not a word list: expected a JSON array of strings");
    std::vector<std::u16string> words;
    words.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        if (!json[i].is_string()) {
            throw std::runtime_error(path + " is not a word list: element " + std::to_string(i) +
                                     " is not a string");
        }
        words.push_back(Engine::Utf8ToUtf16(json[i].get_ref<const std::string&>()));
    }
    return words;
}

std::vector<std::u16string> ParseLines(const std::string& path, const std::string& text) {
    std::vector<std::u16string> words;
    size_t lineNumber = 0;
    size_t start = 0;
    std::u16string word;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a newline; start then becomes size + 1 and ends the loop.
        if (end == std::string::npos) end = text.size();
        ++lineNumber;
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        for (const char c : line) {
            const auto u = static_cast<unsigned char>(c);
            // Checked before trimming and decoding, because control bytes such as NUL are valid
            // UTF-8 and would otherwise end up inside a word.
            if (u < 0x20 && !IsSpace(c)) {
                throw std::runtime_error(path + " is not a word list: binary data on line " +
                                         std::to_string(lineNumber));
            }
        }
        while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
        while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
        if (line.empty()) continue;
        if (!OfflineDatabase::DecodeUtf8(line, word)) {
            throw std::runtime_error(path + " is not a word list: invalid UTF-8 on line " +
                                     std::to_string(lineNumber));
        }
        words.push_back(word);
    }
    return words;
}

}  // namespace

std::vector<std::u16string> ReadWordListFile(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        throw std::runtime_error("cannot read " + path + ": no such file");
    // Some platforms let a stream open a folder and fail only on reading, so folders are turned
    // away here.
    if (!std::filesystem::is_regular_file(status))
        throw std::runtime_error("cannot read " + path + ": not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Only the input's bad bit counts. An empty file sets the fail bit on buffer, since nothing
    // was inserted, yet it is a valid list of no words.
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    std::string text = std::move(buffer).str();
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);

    const size_t first = text.find_first_not_of(" \t\r\n");
    // "{" goes to the JSON parser too, so that an object is refused as JSON instead of being
    // stored as lines of text. A plain list therefore cannot begin with either bracket.
    if (first != std::string::npos && (text[first] == '[' || text[first] == '{'))
        return ParseJson(path, text);
    return ParseLines(path, text);
}

}  // namespace Brenvo::Tools
