#pragma once
// Constants of the MS-NRBF binary serialization format, limited to the records a word list uses.

#include <cstdint>
#include <string_view>

namespace Brenvo::OfflineDatabase::Nrbf {

enum class RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

// Identity strings as the .NET runtime writes them for our record and its generic list of strings.
inline constexpr std::string_view kGameLibraryName =
    "Brenvo, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view kWordsHolderClassName = "Brenvo.OfflineDatabase.WordsHolder";
inline constexpr std::string_view kStringListClassName =
    "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";
// Any runtime's list of strings starts so, whatever core library it names.
inline constexpr std::string_view kStringListClassPrefix =
    "System.Collections.Generic.List`1[[System.String,";

}  // namespace Brenvo::OfflineDatabase::Nrbf
