/*
 * Holds one connection's key/value memory as a single string of back-to-back entries in key order,
 * each framed as key length, text length, key, value text. Values stay JSON text, so the whole
 * memory prints without being parsed. Find, Set and ForEach all read through Walk; Set rebuilds
 * the buffer in order, and Find's early stop relies on that order. Nothing here locks, so callers
 * must keep a Set or Clear apart from other calls on the same object.
 */
#include "server/realtime/ClientMemory.h"

#include <cstring>

#include "server/realtime/JsonText.h"

namespace BrenvoServer {

namespace {

uint32_t ReadLength(const std::string& buffer, size_t at) {
    uint32_t length = 0;
    // Copied bytewise because a frame can begin at an unaligned offset.
    std::memcpy(&length, buffer.data() + at, sizeof length);
    return length;
}

void AppendLength(std::string& out, size_t length) {
    // Lengths must fit 32 bits, or Walk would lose the frame boundaries.
    const auto value = static_cast<uint32_t>(length);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendEntry(std::string& out, std::string_view key, std::string_view text) {
    AppendLength(out, key.size());
    AppendLength(out, text.size());
    out.append(key);
    out.append(text);
}

// Walks the entries of `buffer`: `visit(key, text, start)` for each, `start` being where its frame begins.
template <typename Visit>
void Walk(const std::string& buffer, Visit&& visit) {
    size_t at = 0;
    while (at < buffer.size()) {
        const size_t keyLength = ReadLength(buffer, at);
        const size_t textLength = ReadLength(buffer, at + sizeof(uint32_t));
        const size_t keyAt = at + 2 * sizeof(uint32_t);
        const std::string_view key(buffer.data() + keyAt, keyLength);
        const std::string_view text(buffer.data() + keyAt + keyLength, textLength);
        if (!visit(key, text, at)) return;
        // Key "ab" with text "17" at 0 takes 8 + 2 + 2 bytes, so the next frame begins at 12.
        at = keyAt + keyLength + textLength;
    }
}

}  // namespace

std::string ClientMemory::TextOf(const nlohmann::json& value) {
    // Invalid UTF-8 becomes the replacement character; the default handler would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string_view> ClientMemory::Find(std::string_view key) const {
    std::optional<std::string_view> found;
    Walk(buffer_, [&](std::string_view k, std::string_view text, size_t) {
        if (k == key) found = text;
        // The first key not below the wanted one ends the walk.
        return !found && k < key;
    });
    return found;
}

void ClientMemory::Set(std::string_view key, std::string_view text) {
    std::string rebuilt;
    bool replaced = false;
    size_t reserve = buffer_.size() + EntryBytes(key, text);
    if (const auto old = Find(key)) reserve -= EntryBytes(key, *old);
    rebuilt.reserve(reserve);
    bool placed = false;
    Walk(buffer_, [&](std::string_view k, std::string_view t, size_t) {
        // With keys a and c, setting b writes it before c; setting c writes the new entry and
        // skips the old one.
        if (!placed && key <= k) {
            AppendEntry(rebuilt, key, text);
            placed = true;
            if (k == key) {
                replaced = true;
                return true;
            }
        }
        AppendEntry(rebuilt, k, t);
        return true;
    });
    if (!placed) AppendEntry(rebuilt, key, text);
    if (!replaced) ++count_;
    // Swapped in last, since Walk's views point into the old buffer; views from an earlier Find
    // end here.
    buffer_ = std::move(rebuilt);
}

void ClientMemory::ForEach(const std::function<void(std::string_view, std::string_view)>& visit) const {
    Walk(buffer_, [&](std::string_view key, std::string_view text, size_t) {
        visit(key, text);
        return true;
    });
}

nlohmann::json ClientMemory::ToJson() const {
    nlohmann::json out = nlohmann::json::object();
    ForEach([&](std::string_view key, std::string_view text) {
        auto value = nlohmann::json::parse(text, nullptr, false);
        // Text that does not parse reads as null instead of throwing.
        out[std::string(key)] = value.is_discarded() ? nlohmann::json(nullptr) : std::move(value);
    });
    return out;
}

void ClientMemory::AppendJsonText(std::string& out) const {
    out += '{';
    bool first = true;
    ForEach([&](std::string_view key, std::string_view text) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, key);
        out += ':';
        out += text;
    });
    out += '}';
}

void ClientMemory::Clear() {
    // Swapping with a temporary releases the capacity, which clear() would normally keep.
    std::string().swap(buffer_);
    count_ = 0;
}

}  // namespace BrenvoServer
