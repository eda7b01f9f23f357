#pragma once
// A cursor over MS-NRBF bytes. Every read checks the bytes that remain first, so damaged input ends in
// an NrbfError naming the offset, never in a read past the end or an allocation the input cannot back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Brenvo::OfflineDatabase {

class NrbfReader {
public:
    explicit NrbfReader(std::string_view bytes) : bytes_(bytes) {}

    size_t Offset() const { return offset_; }
    size_t Remaining() const { return bytes_.size() - offset_; }

    uint8_t ReadByte();
    int32_t ReadInt32();
    void Skip(size_t count);
    // A length-prefixed string as its raw UTF-8 bytes (a view into the input).
    std::string_view ReadStringBytes();
    // A length-prefixed string, checked to be well-formed UTF-8.
    std::string ReadString();
    std::u16string ReadUtf16String();

    [[noreturn]] void Fail(std::string_view what) const;
    [[noreturn]] void FailAt(size_t offset, std::string_view what) const;

private:
    void Need(size_t count, std::string_view what) const;

    std::string_view bytes_;
    size_t offset_ = 0;
};

// Strict UTF-8 to UTF-16: false on any ill-formed sequence (overlong forms, surrogates, truncation).
bool DecodeUtf8(std::string_view utf8, std::u16string& out);

}  // namespace Brenvo::OfflineDatabase
