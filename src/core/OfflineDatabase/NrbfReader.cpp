/*
 * Reads bytes, integers and strings one after another from a view, moving offset_ past each value.
 * The remaining size is checked before the data is touched, and failures leave as an NrbfError.
 * The string readers share ReadStringBytes for length and bounds, then have DecodeUtf8 validate
 * the bytes.
 */
#include "core/OfflineDatabase/NrbfReader.h"

#include <cstring>

#include "core/OfflineDatabase/NrbfError.h"

namespace Brenvo::OfflineDatabase {

// On false, out is left with its enlarged size and partial text, so callers must discard it.
bool DecodeUtf8(std::string_view s, std::u16string& out) {
    // Persian text is two bytes a letter, so the byte count bounds the UTF-16 length comfortably.
    out.resize(s.size());
    // Raw writes cannot overrun: one to three bytes give one unit, four bytes give two.
    char16_t* dst = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* const end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            *dst++ = c;
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
            *dst++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
            const char32_t cp = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            // Rejects overlong forms and surrogates: E0 80 80 would decode to 0, which belongs in
            // one byte.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            *dst++ = static_cast<char16_t>(cp);
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return false;
            char32_t cp = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF) return false;
            // U+1F600 leaves 0xF600 here, whose high ten bits give 0xD83D and low ten bits 0xDE00.
            cp -= 0x10000;
            *dst++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *dst++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            p += 4;
        } else {
            return false;
        }
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    return true;
}

void NrbfReader::FailAt(size_t offset, std::string_view what) const {
    throw NrbfError("word list file is damaged: " + std::string(what) + " at byte " + std::to_string(offset));
}

void NrbfReader::Fail(std::string_view what) const { FailAt(offset_, what); }

void NrbfReader::Need(size_t count, std::string_view what) const {
    // Comparing with what remains avoids offset_ + count, which could wrap for a huge count.
    if (count > Remaining()) Fail("unexpected end of data in " + std::string(what));
}

uint8_t NrbfReader::ReadByte() {
    Need(1, "a record");
    return static_cast<uint8_t>(bytes_[offset_++]);
}

int32_t NrbfReader::ReadInt32() {
    Need(4, "a 32-bit value");
    uint32_t v = 0;
    std::memcpy(&v, bytes_.data() + offset_, 4);  // the format is little-endian, like every machine we run on
    offset_ += 4;
    return static_cast<int32_t>(v);
}

void NrbfReader::Skip(size_t count) {
    Need(count, "a value");
    offset_ += count;
}

// The length comes in groups of seven bits, lowest first, with the top bit marking more: AC 02 is
// 0x2C + (2 << 7) = 300. The view lives only as long as the input.
std::string_view NrbfReader::ReadStringBytes() {
    const size_t start = offset_;
    uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
        if (shift > 28) FailAt(start, "string length longer than five bytes");
        const uint8_t b = ReadByte();
        // The fifth byte may add only bits 28 to 30, which keeps the length below 2^31.
        if (shift == 28 && (b & 0xF8) != 0) FailAt(start, "string length out of range");
        length |= static_cast<uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
    }
    if (length > Remaining()) FailAt(start, "string of " + std::to_string(length) + " bytes runs past the end");
    const std::string_view view = bytes_.substr(offset_, length);
    offset_ += length;
    return view;
}

std::string NrbfReader::ReadString() {
    const size_t start = offset_;
    const std::string_view bytes = ReadStringBytes();
    std::u16string scratch;
    // The decoded copy serves only as the check; the original bytes are returned.
    if (!DecodeUtf8(bytes, scratch)) FailAt(start, "string is not valid UTF-8");
    return std::string(bytes);
}

std::u16string NrbfReader::ReadUtf16String() {
    const size_t start = offset_;
    const std::string_view bytes = ReadStringBytes();
    std::u16string text;
    if (!DecodeUtf8(bytes, text)) FailAt(start, "string is not valid UTF-8");
    return text;
}

}  // namespace Brenvo::OfflineDatabase
