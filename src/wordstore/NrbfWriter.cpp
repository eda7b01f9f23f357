/*
 * Serializes MS-NRBF records by appending their bytes to `out_` in call order, with no buffering
 * or back-patching, so each length and count must be known before its content. Record methods
 * write a type byte and then fixed fields, built on the `Int32`, `Length` and `String` primitives.
 * Nothing here tracks structure: the caller opens with the header, follows each class record with
 * its member values in order, and closes with the message end. A throw leaves the bytes already
 * appended in place.
 */
#include "wordstore/NrbfWriter.h"

#include <limits>

#include "engine/Strings.h"
#include "wordstore/NrbfError.h"

namespace Brenvo::OfflineDatabase {
namespace {

// UTF-8 length of UTF-16 text, with unpaired surrogates counted as U+FFFD (as the runtime writes them).
size_t Utf8Length(std::u16string_view text) {
    // Must equal the byte count `AppendUtf8` produces for the same text, since the length goes out
    // first and a mismatch would shift every later record.
    size_t length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            length += 4;
            // The low surrogate is already counted in the pair's four bytes.
            ++i;
        } else {
            length += 3;
        }
    }
    return length;
}

// The limit of 2^31 - 1 is also the largest length `ReadStringBytes` accepts: five groups, the
// last holding three bits.
uint32_t CheckedLength(size_t length) {
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw NrbfError("a string is too long to serialize");
    }
    return static_cast<uint32_t>(length);
}

}  // namespace

void NrbfWriter::Int32(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    Byte(static_cast<uint8_t>(v));
    Byte(static_cast<uint8_t>(v >> 8));
    Byte(static_cast<uint8_t>(v >> 16));
    Byte(static_cast<uint8_t>(v >> 24));
}

// 7 bits per byte, low bits first, high bit set while more follow.
void NrbfWriter::Length(uint32_t length) {
    while (length >= 0x80) {
        // The cast keeps the low seven bits plus the flag: 300 becomes AC, then 300 >> 7 = 2 ends
        // it as 02.
        Byte(static_cast<uint8_t>(length | 0x80));
        length >>= 7;
    }
    Byte(static_cast<uint8_t>(length));
}

// The bytes are copied unchecked, so they must already be valid UTF-8; `ReadString` rejects
// others.
void NrbfWriter::String(std::string_view utf8) {
    Length(CheckedLength(utf8.size()));
    out_.append(utf8);
}

void NrbfWriter::SerializationHeader(int32_t rootId, int32_t headerId) {
    Record(Nrbf::RecordType::SerializedStreamHeader);
    Int32(rootId);
    Int32(headerId);
    Int32(1);  // major version
    Int32(0);  // minor version
}

void NrbfWriter::BinaryLibrary(int32_t libraryId, std::string_view name) {
    Record(Nrbf::RecordType::BinaryLibrary);
    Int32(libraryId);
    String(name);
}

void NrbfWriter::ClassInfo(int32_t objectId, std::string_view className, std::span<const Member> members) {
    Int32(objectId);
    String(className);
    Int32(static_cast<int32_t>(members.size()));
    for (const Member& m : members) String(m.name);
}

void NrbfWriter::MemberTypeInfo(std::span<const Member> members) {
    // The format wants all type bytes before any extra details, hence two passes: a system class
    // then an Int32 gives 03 00, the class name, 08.
    for (const Member& m : members) Byte(static_cast<uint8_t>(m.type));
    for (const Member& m : members) {
        switch (m.type) {
            case Nrbf::BinaryType::Primitive:
            case Nrbf::BinaryType::PrimitiveArray:
                Byte(static_cast<uint8_t>(m.primitive));
                break;
            case Nrbf::BinaryType::SystemClass:
                String(m.className);
                break;
            case Nrbf::BinaryType::Class:
                throw NrbfError("members of user classes are not written by this codec");
            default:
                break;
        }
    }
}

void NrbfWriter::ClassWithMembersAndTypes(int32_t objectId, std::string_view className,
                                          std::span<const Member> members, int32_t libraryId) {
    Record(Nrbf::RecordType::ClassWithMembersAndTypes);
    ClassInfo(objectId, className, members);
    MemberTypeInfo(members);
    // Refers to a `BinaryLibrary` record, which must come earlier in the stream.
    Int32(libraryId);
}

void NrbfWriter::SystemClassWithMembersAndTypes(int32_t objectId, std::string_view className,
                                                std::span<const Member> members) {
    Record(Nrbf::RecordType::SystemClassWithMembersAndTypes);
    ClassInfo(objectId, className, members);
    MemberTypeInfo(members);
}

void NrbfWriter::ObjectString(int32_t objectId, std::u16string_view text) {
    Record(Nrbf::RecordType::BinaryObjectString);
    Int32(objectId);
    Length(CheckedLength(Utf8Length(text)));
    Engine::AppendUtf8(out_, text);
}

void NrbfWriter::MemberReference(int32_t idRef) {
    Record(Nrbf::RecordType::MemberReference);
    Int32(idRef);
}

// Writes only the array's header; the strings, references and null runs that follow must fill
// exactly `length` slots.
void NrbfWriter::ArraySingleString(int32_t objectId, int32_t length) {
    Record(Nrbf::RecordType::ArraySingleString);
    Int32(objectId);
    Int32(length);
}

// Picks the shortest record for a run: 1 takes one byte, 255 two, 256 five. Zero or less writes
// nothing.
void NrbfWriter::Nulls(int64_t count) {
    while (count > 0) {
        if (count == 1) {
            Record(Nrbf::RecordType::ObjectNull);
            return;
        }
        if (count < 256) {
            Record(Nrbf::RecordType::ObjectNullMultiple256);
            Byte(static_cast<uint8_t>(count));
            return;
        }
        // Counts are signed 32-bit, so 2^31 nulls become a run of 2^31 - 1 and a single null.
        const int64_t run =
            count > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : count;
        Record(Nrbf::RecordType::ObjectNullMultiple);
        Int32(static_cast<int32_t>(run));
        count -= run;
    }
}

void NrbfWriter::MessageEnd() { Record(Nrbf::RecordType::MessageEnd); }

}  // namespace Brenvo::OfflineDatabase
