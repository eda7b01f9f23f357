#include "wordstore/NrbfReader.h"

#include <bit>
#include <cstring>
#include <iterator>

#include "wordstore/NrbfError.h"

namespace Brenvo::OfflineDatabase {

namespace {

// Decodes into dst, which has room for every unit the text can give (one per byte is always enough);
// answers the number of units written, or -1 for ill-formed text.
inline ptrdiff_t DecodeInto(std::string_view s, char16_t* const begin) {
    char16_t* dst = begin;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* const end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        // Persian letters are two-byte sequences: one test for a well-formed pair (C2..DF, 80..BF).
        if (end - p >= 2 && static_cast<unsigned char>(c - 0xC2) <= 0x1D && (p[1] & 0xC0) == 0x80) {
            *dst++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0x80) {
            *dst++ = c;
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return -1;
            *dst++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return -1;
            const char32_t cp = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
            *dst++ = static_cast<char16_t>(cp);
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
                return -1;
            char32_t cp = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF) return -1;
            cp -= 0x10000;
            *dst++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *dst++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            p += 4;
        } else {
            return -1;
        }
    }
    return dst - begin;
}

// Masks of the first 2k bytes of a 16-byte block, k = 0..8.
constexpr uint64_t kWordBytes[9][2] = {
    {0, 0},
    {0xFFFF, 0},
    {0xFFFFFFFF, 0},
    {0xFFFFFFFFFFFF, 0},
    {~uint64_t{0}, 0},
    {~uint64_t{0}, 0xFFFF},
    {~uint64_t{0}, 0xFFFFFFFF},
    {~uint64_t{0}, 0xFFFFFFFFFFFF},
    {~uint64_t{0}, ~uint64_t{0}},
};

// Up to eight two-byte letters in two 64-bit blocks, branch-free: the shape of nearly every Persian
// word. Loads 16 bytes from s.data() whatever the word's length; false when the word is longer, odd,
// or not all well-formed pairs (lead C2..DF, continuation 80..BF).
inline bool DecodeTwoByteBlock(std::string_view s, char16_t* out) {
    const size_t n = s.size();
    if (n > 16 || (n & 1) != 0) return false;
    uint64_t block[2];
    std::memcpy(block, s.data(), sizeof block);
    const uint64_t* const mask = kWordBytes[n / 2];
    constexpr uint64_t kShape = 0xC0E0C0E0C0E0C0E0;    // top bits of each lead and continuation byte
    constexpr uint64_t kPairs = 0x80C080C080C080C0;    // 110xxxxx 10xxxxxx
    constexpr uint64_t kLeadLow = 0x001E001E001E001E;  // C0 and C1 (overlong) have these bits clear
    constexpr uint64_t kCarry = 0x00FE00FE00FE00FE;
    constexpr uint64_t kBit8 = 0x0100010001000100;
    uint64_t bad = 0;
    for (int i = 0; i < 2; ++i) {
        bad |= ((block[i] & kShape) ^ kPairs) & mask[i];
        bad |= ((((block[i] & kLeadLow) + kCarry) & kBit8) ^ kBit8) & mask[i];
    }
    if (bad != 0) return false;
    for (int i = 0; i < 2; ++i) {
        const uint64_t units =
            ((block[i] & 0x001F001F001F001F) << 6) | ((block[i] >> 8) & 0x003F003F003F003F);
        std::memcpy(out + 4 * i, &units, sizeof units);
    }
    return true;
}

}  // namespace

ptrdiff_t DecodeUtf8To(std::string_view s, char16_t* out, size_t readable) {
    if (readable >= 16 && DecodeTwoByteBlock(s, out)) return static_cast<ptrdiff_t>(s.size() / 2);
    return DecodeInto(s, out);
}

bool DecodeUtf8(std::string_view s, std::u16string& out, size_t readable) {
    // Words are short: decode on the stack and copy once, so a word that fits the string's own buffer
    // costs no allocation and no clearing.
    char16_t local[128];
    if (s.size() <= std::size(local)) {
        const ptrdiff_t n = DecodeUtf8To(s, local, readable);
        if (n < 0) return false;
        out.assign(local, static_cast<size_t>(n));
        return true;
    }
    out.resize(s.size());
    const ptrdiff_t n = DecodeInto(s, out.data());
    if (n < 0) return false;
    out.resize(static_cast<size_t>(n));
    return true;
}

void NrbfReader::FailAt(size_t offset, std::string_view what) const {
    throw NrbfError("word list file is damaged: " + std::string(what) + " at byte " + std::to_string(offset));
}

void NrbfReader::Fail(std::string_view what) const { FailAt(offset_, what); }

void NrbfReader::FailEnd(const char* what) const { Fail(std::string("unexpected end of data in ") + what); }

std::string_view NrbfReader::ReadStringBytes() {
    const size_t start = offset_;
    uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
        if (shift > 28) FailAt(start, "string length longer than five bytes");
        const uint8_t b = ReadByte();
        if (shift == 28 && (b & 0xF8) != 0) FailAt(start, "string length out of range");
        length |= static_cast<uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
    }
    if (length > Remaining())
        FailAt(start, "string of " + std::to_string(length) + " bytes runs past the end");
    const std::string_view view = bytes_.substr(offset_, length);
    offset_ += length;
    return view;
}

std::string NrbfReader::ReadString() {
    const size_t start = offset_;
    const std::string_view bytes = ReadStringBytes();
    std::u16string scratch;
    if (!DecodeUtf8(bytes, scratch)) FailAt(start, "string is not valid UTF-8");
    return std::string(bytes);
}

std::u16string NrbfReader::ReadUtf16String() {
    std::u16string text;
    ReadUtf16String(text);
    return text;
}

void NrbfReader::FailInvalidUtf8(size_t offset) const { FailAt(offset, "string is not valid UTF-8"); }

}  // namespace Brenvo::OfflineDatabase
