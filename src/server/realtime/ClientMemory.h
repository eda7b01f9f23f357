#pragma once
// One connection's client memory, kept as the JSON text of its values in one buffer: a value such as
// [{},{},…] costs as many bytes as its text instead of a node per element, so the memory budget counts what
// the values really hold. Entries are in key order (the order the JSON object of a read has); each is its
// key's and its text's lengths followed by both. Values are parsed only when they are read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace BrenvoServer {

class ClientMemory {
public:
    // Budget bytes of an entry: its key, its value's text and the two lengths that frame them.
    static size_t EntryBytes(std::string_view key, std::string_view text) {
        return key.size() + text.size() + FrameBytes;
    }
    // The JSON text a value is kept as.
    static std::string TextOf(const nlohmann::json& value);

    size_t Count() const { return count_; }
    size_t Bytes() const { return buffer_.size(); }  // the sum of EntryBytes of every entry
    bool Empty() const { return count_ == 0; }

    std::optional<std::string_view> Find(std::string_view key) const;
    // Writes or replaces one entry; the buffer is rebuilt to its exact size.
    void Set(std::string_view key, std::string_view text);
    // Every entry in key order.
    void ForEach(const std::function<void(std::string_view key, std::string_view text)>& visit) const;

    // The whole memory as a JSON object, parsed, or as JSON text appended to `out` (nothing parsed).
    nlohmann::json ToJson() const;
    void AppendJsonText(std::string& out) const;
    void Clear();

private:
    static constexpr size_t FrameBytes = 2 * sizeof(uint32_t);
    std::string buffer_;
    uint32_t count_ = 0;
};

}  // namespace BrenvoServer
