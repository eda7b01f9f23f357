#pragma once
// Appends MS-NRBF records to a memory buffer. It knows the record layouts, not what they mean: the
// word-list record is put together by WordsHolderSerializer.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "wordstore/NrbfFormat.h"

namespace Brenvo::OfflineDatabase {

class NrbfWriter {
public:
    // One member of a class record. `className` is the additional type information of a system class
    // member, `primitive` that of a primitive member; the others carry none.
    struct Member {
        std::string_view name;
        Nrbf::BinaryType type;
        Nrbf::PrimitiveType primitive = Nrbf::PrimitiveType::Null;
        std::string_view className = {};
    };

    void SerializationHeader(int32_t rootId, int32_t headerId);
    void BinaryLibrary(int32_t libraryId, std::string_view name);
    void ClassWithMembersAndTypes(int32_t objectId, std::string_view className,
                                  std::span<const Member> members, int32_t libraryId);
    void SystemClassWithMembersAndTypes(int32_t objectId, std::string_view className,
                                        std::span<const Member> members);
    void ObjectString(int32_t objectId, std::u16string_view text);
    void MemberReference(int32_t idRef);
    void ArraySingleString(int32_t objectId, int32_t length);
    // `count` empty slots, in the shortest record the runtime itself would use.
    void Nulls(int64_t count);
    void MessageEnd();
    void Int32(int32_t value);

    std::string& Bytes() { return out_; }

private:
    void Byte(uint8_t value) { out_.push_back(static_cast<char>(value)); }
    void Record(Nrbf::RecordType type) { Byte(static_cast<uint8_t>(type)); }
    void Length(uint32_t length);
    void String(std::string_view utf8);
    void ClassInfo(int32_t objectId, std::string_view className, std::span<const Member> members);
    void MemberTypeInfo(std::span<const Member> members);

    std::string out_;
};

}  // namespace Brenvo::OfflineDatabase
