#pragma once
// A cursor over MS-NRBF bytes. Every read checks the bytes that remain first, so damaged input ends in
// an NrbfError naming the offset, never in a read past the end or an allocation the input cannot back.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace Brenvo::OfflineDatabase {

// The format is little-endian; so is every machine the game runs on, and the reader loads values whole.
static_assert(std::endian::native == std::endian::little);

// Strict UTF-8 to UTF-16: false on any ill-formed sequence (overlong forms, surrogates, truncation).
// `readable` bytes from utf8.data() on may be loaded (at least utf8.size()): with 16 or more, short
// words are decoded a block at a time.
bool DecodeUtf8(std::string_view utf8, std::u16string& out, size_t readable = 0);
// The same into a buffer of at least max(utf8.size(), 8) units: the number written, or -1.
ptrdiff_t DecodeUtf8To(std::string_view utf8, char16_t* out, size_t readable = 0);

class NrbfReader {
public:
    explicit NrbfReader(std::string_view bytes) : bytes_(bytes) {}

    size_t Offset() const { return offset_; }
    size_t Remaining() const { return bytes_.size() - offset_; }

    uint8_t ReadByte() {
        Need(1, "a record");
        return static_cast<uint8_t>(bytes_[offset_++]);
    }
    int32_t ReadInt32() {
        Need(4, "a 32-bit value");
        uint32_t v = 0;
        std::memcpy(&v, bytes_.data() + offset_, 4);
        offset_ += 4;
        return static_cast<int32_t>(v);
    }
    void Skip(size_t count) {
        Need(count, "a value");
        offset_ += count;
    }
    // A length-prefixed string as its raw UTF-8 bytes (a view into the input).
    std::string_view ReadStringBytes();
    // A length-prefixed string, checked to be well-formed UTF-8.
    std::string ReadString();
    std::u16string ReadUtf16String();
    // The common record of a word list, a string object shorter than 128 bytes, read in one step;
    // false (having read nothing) for anything else.
    bool TryReadShortObjectString(int32_t& id, std::string_view& utf8, size_t& readable) {
        if (Remaining() < 6 || bytes_[offset_] != 6) return false;
        const auto length = static_cast<uint8_t>(bytes_[offset_ + 5]);
        if (length >= 0x80 || length > Remaining() - 6) return false;
        uint32_t v = 0;
        std::memcpy(&v, bytes_.data() + offset_ + 1, 4);
        id = static_cast<int32_t>(v);
        utf8 = bytes_.substr(offset_ + 6, length);
        readable = Remaining() - 6;
        offset_ += 6 + length;
        return true;
    }
    void ReadUtf16String(std::u16string& out) {
        const size_t start = offset_;
        std::string_view bytes;
        // Most strings are shorter than 128 bytes: a one-byte length.
        if (Remaining() > 0 && static_cast<uint8_t>(bytes_[offset_]) < 0x80 &&
            static_cast<uint8_t>(bytes_[offset_]) < Remaining()) {
            bytes = bytes_.substr(offset_ + 1, static_cast<uint8_t>(bytes_[offset_]));
            offset_ += 1 + bytes.size();
        } else {
            bytes = ReadStringBytes();
        }
        if (!DecodeUtf8(bytes, out)) FailInvalidUtf8(start);
    }

    [[noreturn]] void Fail(std::string_view what) const;
    [[noreturn]] void FailAt(size_t offset, std::string_view what) const;

private:
    void Need(size_t count, const char* what) const {
        if (count > Remaining()) FailEnd(what);
    }
    [[noreturn]] void FailEnd(const char* what) const;
    [[noreturn]] void FailInvalidUtf8(size_t offset) const;

    std::string_view bytes_;
    size_t offset_ = 0;
};

}  // namespace Brenvo::OfflineDatabase
