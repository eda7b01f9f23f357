/*
 * Converts string lists and integers to and from the JSON text of the meta store. Both readers
 * check the kind of the parsed value before converting it, so parse errors and wrong kinds alike
 * leave as std::runtime_error and callers never meet the library's own exceptions.
 */
#include "campaign/MetaLists.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace Brenvo::Controllers {

std::string MetaListToJson(const std::vector<std::string>& list) {
    // The replace handler turns bytes that are not valid UTF-8 into U+FFFD; the default handler
    // would throw out of dump.
    return nlohmann::json(list).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> MetaListFromJson(const std::string& text, const std::string& key) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error("the value of " + key + " is not a JSON list");
    }
    if (!j.is_array()) throw std::runtime_error("the value of " + key + " is not a JSON list");
    std::vector<std::string> out;
    for (const auto& item : j) {
        if (!item.is_string())
            throw std::runtime_error("the list " + key + " holds a value that is not a text");
        out.push_back(item.get<std::string>());
    }
    return out;
}

int MetaIntFromJson(const std::string& text, const std::string& key) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error("the value of " + key + " is not an integer");
    }
    if (!j.is_number_integer()) throw std::runtime_error("the value of " + key + " is not an integer");
    // Read wide first: 3000000000 arrives intact and is refused by the range check, where a direct
    // read as int would wrap.
    const int64_t v = j.get<int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw std::runtime_error("the value of " + key + " is out of range");
    return static_cast<int>(v);
}

}  // namespace Brenvo::Controllers
