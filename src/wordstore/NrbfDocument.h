#pragma once
// The objects of one MS-NRBF stream: class records, strings and string arrays, by object id. It reads the
// record kinds the runtime writes for classes of strings, primitives, lists and string arrays, resolves
// nothing on its own, and stops at the message end (bytes after it are ignored).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wordstore/NrbfFormat.h"

namespace Brenvo::OfflineDatabase {

struct NrbfValue {
    enum class Kind : uint8_t { Null, Reference, Object, Primitive };
    Kind kind = Kind::Null;
    int32_t id = 0;  // Reference: the object referred to; Object: the object written in place
    Nrbf::PrimitiveType primitiveType = Nrbf::PrimitiveType::Null;
    int64_t primitive = 0;  // integral primitives; others keep their raw bits
};

struct NrbfClassMetadata {
    std::string name;
    std::vector<std::string> memberNames;
    std::vector<Nrbf::BinaryType> memberTypes;
    std::vector<Nrbf::PrimitiveType> primitiveTypes;  // per member; Null unless the member is primitive
};

struct NrbfClass {
    int32_t objectId = 0;
    std::shared_ptr<const NrbfClassMetadata> metadata;
    std::vector<NrbfValue> values;  // one per member, in member order

    const std::string& Name() const { return metadata->name; }
    const NrbfValue* Member(std::string_view name) const;
};

// A string array keeps only its filled slots, in order, so runs of null slots cost nothing; the first
// `filledPrefix` slots are all filled. Slots that refer to another string hold an empty item and are
// listed in `referenceItems`, with the target's id in `itemIds`.
struct NrbfStringArray {
    int32_t objectId = 0;
    int32_t length = 0;
    int32_t filledPrefix = 0;
    std::vector<std::u16string> items;
    std::vector<int32_t> itemIds;
    std::vector<uint32_t> referenceItems;
};

class NrbfDocument {
public:
    // Throws NrbfError when the bytes are not such a stream.
    static NrbfDocument Parse(std::string_view bytes);

    int32_t RootId() const { return rootId_; }
    size_t EndOffset() const { return endOffset_; }

    const NrbfClass* FindClass(int32_t id) const;
    NrbfStringArray* FindStringArray(int32_t id);
    // A string object, standing alone or in an array slot (not a slot that is itself a reference).
    const std::u16string* FindString(int32_t id) const;

private:
    class Parser;
    enum class Kind : uint8_t { String, Class, StringArray, ArrayItem };
    struct Entry {
        int32_t id;
        Kind kind;
        uint32_t index;
        uint32_t item;
    };

    const Entry* Find(int32_t id) const;
    const Entry* FindArrayItem(int32_t id) const;

    int32_t rootId_ = 0;
    size_t endOffset_ = 0;
    std::vector<std::u16string> strings_;
    std::vector<NrbfClass> classes_;
    std::vector<NrbfStringArray> arrays_;
    std::vector<Entry> objects_;             // all but array slots, sorted by id after parsing
    mutable std::vector<Entry> arrayItems_;  // array slots, indexed only when a lookup needs them
    mutable bool arrayItemsIndexed_ = false;
};

}  // namespace Brenvo::OfflineDatabase
