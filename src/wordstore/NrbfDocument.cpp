/*
 * Reads a .NET binary serialization stream into a document whose objects can be looked up by id.
 * The nested Parser checks the header, then reads record after record into separate stores for
 * classes, strings and string arrays, adding an entry to one common index for each object. At the
 * end record it sorts that index, which the Find methods rely on for their binary search. Strings
 * inside arrays stay out of the common index and get their own on the first lookup that needs it.
 * References are kept as ids and are not resolved while reading, so an object may be named before
 * its record appears.
 */
#include "wordstore/NrbfDocument.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "wordstore/NrbfError.h"
#include "wordstore/NrbfReader.h"

namespace Brenvo::OfflineDatabase {

using Nrbf::BinaryType;
using Nrbf::PrimitiveType;
using Nrbf::RecordType;

namespace {

// Value types written in place nest; a stream that nests deeper than any real record is damaged.
constexpr int kMaxDepth = 32;

// Size of a fixed-size primitive, 0 for those this codec does not read.
size_t PrimitiveSize(PrimitiveType type) {
    // The 0 for other types is what makes ReadPrimitive reject them. Their length is unknown here,
    // so they could not be skipped either.
    switch (type) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::SByte:
            return 1;
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16:
            return 2;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single:
            return 4;
        case PrimitiveType::Int64:
        case PrimitiveType::UInt64:
        case PrimitiveType::Double:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime:
            return 8;
        default:
            return 0;
    }
}

// Tells ReadPrimitive which values need their sign carried into the full 64 bits. Single and
// Double are absent because their bits must stay as they were read.
bool IsSigned(PrimitiveType type) {
    return type == PrimitiveType::SByte || type == PrimitiveType::Int16 || type == PrimitiveType::Int32 ||
           type == PrimitiveType::Int64 || type == PrimitiveType::TimeSpan;
}

}  // namespace

// Works because values has one entry for each member name, in the same order. Null means that the
// class has no such member; a member that holds null gives a pointer to an empty value instead.
const NrbfValue* NrbfClass::Member(std::string_view name) const {
    for (size_t i = 0; i < metadata->memberNames.size(); ++i) {
        if (metadata->memberNames[i] == name) return &values[i];
    }
    return nullptr;
}

// Fills the document while it reads, so the lookups work only after Run has reached the end
// record. A failed check does not return, and Parse then hands out no document.
class NrbfDocument::Parser {
public:
    Parser(NrbfDocument& doc, std::string_view bytes) : doc_(doc), in_(bytes) {}

    void Run() {
        if (in_.Remaining() == 0) in_.Fail("empty file");
        if (in_.ReadByte() != static_cast<uint8_t>(RecordType::SerializedStreamHeader)) {
            in_.FailAt(0, "no serialization header");
        }
        doc_.rootId_ = in_.ReadInt32();
        in_.ReadInt32();  // header id
        const int32_t major = in_.ReadInt32();
        const int32_t minor = in_.ReadInt32();
        if (major != 1 || minor != 0) {
            in_.Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
        }
        for (;;) {
            // Taken before NextRecord, so an error names the place where reading of this record
            // began, including any library records ahead of it.
            const size_t start = in_.Offset();
            const RecordType type = NextRecord();
            switch (type) {
                case RecordType::MessageEnd:
                    // The offset just past the end record. Bytes after it are not examined.
                    doc_.endOffset_ = in_.Offset();
                    Finish();
                    return;
                case RecordType::ClassWithMembersAndTypes:
                case RecordType::SystemClassWithMembersAndTypes:
                case RecordType::ClassWithId:
                    ReadClass(type, 0);
                    break;
                case RecordType::BinaryObjectString:
                    ReadObjectString();
                    break;
                case RecordType::ArraySingleString:
                    ReadStringArray();
                    break;
                default:
                    Unsupported(type, start);
            }
        }
    }

private:
    // The next record's kind, past any library records (the runtime writes them just before first use).
    RecordType NextRecord() {
        for (;;) {
            const uint8_t type = in_.ReadByte();
            // The byte is cast without a range check; an unknown number falls to the default
            // branch of the caller's switch and fails there.
            if (type != static_cast<uint8_t>(RecordType::BinaryLibrary)) return static_cast<RecordType>(type);
            in_.ReadInt32();  // library id
            in_.ReadString();
        }
    }

    [[noreturn]] void Unsupported(RecordType type, size_t offset) const {
        in_.FailAt(offset, "unexpected record type " + std::to_string(static_cast<int>(type)));
    }

    // The index counts within the store that belongs to the kind, so it means nothing until the
    // kind has been checked. The final 0 is the item position, which only entries for array
    // strings use.
    void Register(int32_t id, Kind kind, size_t index) {
        doc_.objects_.push_back(Entry{id, kind, static_cast<uint32_t>(index), 0});
    }

    void ReadObjectString() {
        const int32_t id = in_.ReadInt32();
        doc_.strings_.push_back(in_.ReadUtf16String());
        Register(id, Kind::String, doc_.strings_.size() - 1);
    }

    std::shared_ptr<NrbfClassMetadata> ReadClassInfo() {
        auto meta = std::make_shared<NrbfClassMetadata>();
        meta->name = in_.ReadString();
        const size_t countOffset = in_.Offset();
        const int32_t count = in_.ReadInt32();
        // Each member needs at least a name byte and a type byte.
        if (count < 0 || static_cast<size_t>(count) > in_.Remaining() / 2) {
            in_.FailAt(countOffset, "member count " + std::to_string(count) + " out of range");
        }
        meta->memberNames.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) meta->memberNames.push_back(in_.ReadString());
        return meta;
    }

    void ReadMemberTypeInfo(NrbfClassMetadata& meta) {
        const size_t count = meta.memberNames.size();
        meta.memberTypes.resize(count);
        meta.primitiveTypes.assign(count, PrimitiveType::Null);
        // The stream holds the type bytes of all members first and the extra details of all
        // members after them, hence two passes. Reading both in one loop would lose the position
        // as soon as a member has details.
        for (size_t i = 0; i < count; ++i) {
            const size_t at = in_.Offset();
            const uint8_t type = in_.ReadByte();
            if (type > static_cast<uint8_t>(BinaryType::PrimitiveArray)) {
                in_.FailAt(at, "unknown member type " + std::to_string(type));
            }
            meta.memberTypes[i] = static_cast<BinaryType>(type);
        }
        for (size_t i = 0; i < count; ++i) {
            switch (meta.memberTypes[i]) {
                case BinaryType::Primitive:
                case BinaryType::PrimitiveArray:
                    // Stored unchecked: an unsupported primitive is reported by ReadPrimitive,
                    // once a value of that type has to be read.
                    meta.primitiveTypes[i] = static_cast<PrimitiveType>(in_.ReadByte());
                    break;
                case BinaryType::SystemClass:
                    in_.ReadString();
                    break;
                case BinaryType::Class:
                    in_.ReadString();
                    in_.ReadInt32();  // library id
                    break;
                default:
                    break;
            }
        }
    }

    // Reads one object with its member values, calling itself through ReadMemberValue for objects
    // written in place. A ClassWithId record brings no member list and borrows that of an earlier
    // object; the other two kinds bring their own.
    void ReadClass(RecordType type, int depth) {
        // Top-level objects have depth 0, so 32 levels below them are accepted and the next one
        // fails before the recursion can exhaust the stack.
        if (depth > kMaxDepth) in_.Fail("objects nested too deeply");
        const size_t start = in_.Offset();
        NrbfClass object;
        object.objectId = in_.ReadInt32();
        if (type == RecordType::ClassWithId) {
            const int32_t metadataId = in_.ReadInt32();
            const auto found = metadataById_.find(metadataId);
            if (found == metadataById_.end()) {
                in_.FailAt(start, "class refers to unknown metadata " + std::to_string(metadataId));
            }
            object.metadata = found->second;
        } else {
            std::shared_ptr<NrbfClassMetadata> meta = ReadClassInfo();
            ReadMemberTypeInfo(*meta);
            if (type == RecordType::ClassWithMembersAndTypes) in_.ReadInt32();  // library id
            object.metadata = meta;
        }
        // Entered before the values are read, because an object nested in them may already refer
        // to this class by id. Objects read by ClassWithId are entered too, so a later record may
        // name any earlier object of the class.
        metadataById_.emplace(object.objectId, object.metadata);

        const NrbfClassMetadata& meta = *object.metadata;
        // Every member value takes at least one byte.
        if (meta.memberNames.size() > in_.Remaining()) in_.FailAt(start, "class values run past the end");
        object.values.resize(meta.memberNames.size());
        for (size_t i = 0; i < meta.memberNames.size(); ++i) {
            // Primitives stand in the stream as bare bytes without a record type, so only the
            // declared member type tells how to read them.
            if (meta.memberTypes[i] == BinaryType::Primitive) {
                object.values[i] = ReadPrimitive(meta.primitiveTypes[i]);
            } else {
                object.values[i] = ReadMemberValue(depth);
            }
        }
        // Copied out first, since the object is moved away on the next line.
        const int32_t id = object.objectId;
        doc_.classes_.push_back(std::move(object));
        Register(id, Kind::Class, doc_.classes_.size() - 1);
    }

    NrbfValue ReadPrimitive(PrimitiveType type) {
        const size_t size = PrimitiveSize(type);
        if (size == 0) in_.Fail("unsupported primitive type " + std::to_string(static_cast<int>(type)));
        NrbfValue value;
        value.kind = NrbfValue::Kind::Primitive;
        value.primitiveType = type;
        uint64_t raw = 0;
        // The lowest byte comes first: the bytes 34 12 (hex) give 0x12 << 8 | 0x34 = 0x1234.
        // Assembling the value this way does not depend on the machine's byte order.
        for (size_t i = 0; i < size; ++i) raw |= static_cast<uint64_t>(in_.ReadByte()) << (8 * i);
        // Fills the upper bits when the sign bit is set. For an Int16 read as 0xFFFE, bit 15 is 1,
        // so bits 16 to 63 become ones and the value is -2. Eight-byte types are left out because
        // they are already full and a shift by 64 is undefined.
        if (IsSigned(type) && size < 8 && (raw >> (8 * size - 1)) != 0) raw |= ~uint64_t{0} << (8 * size);
        std::memcpy(&value.primitive, &raw, sizeof raw);
        return value;
    }

    // Reads a member that is not a primitive: null, a reference, or a string or object written in
    // place. Only the id is kept for the last three, so the caller looks the target up in the
    // document. An array record is not accepted here; an array has to stand at the top level and
    // be referred to.
    NrbfValue ReadMemberValue(int depth) {
        const size_t start = in_.Offset();
        const RecordType type = NextRecord();
        NrbfValue value;
        switch (type) {
            case RecordType::ObjectNull:
                return value;
            case RecordType::MemberReference:
                value.kind = NrbfValue::Kind::Reference;
                value.id = in_.ReadInt32();
                return value;
            case RecordType::BinaryObjectString:
                value.kind = NrbfValue::Kind::Object;
                value.id = in_.ReadInt32();
                doc_.strings_.push_back(in_.ReadUtf16String());
                Register(value.id, Kind::String, doc_.strings_.size() - 1);
                return value;
            case RecordType::ClassWithMembersAndTypes:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithId:
                ReadClass(type, depth + 1);
                value.kind = NrbfValue::Kind::Object;
                // The last class in the store is the one just read, because ReadClass appends an
                // object only after everything nested in it.
                value.id = doc_.classes_.back().objectId;
                return value;
            default:
                Unsupported(type, start);
        }
    }

    // Keeps only the slots that are not null. For "a", "b", null, "c", null the length is 5, items
    // holds 3 strings and filledPrefix is 2, the number of slots before the first null.
    void ReadStringArray() {
        NrbfStringArray array;
        array.objectId = in_.ReadInt32();
        const size_t lengthOffset = in_.Offset();
        array.length = in_.ReadInt32();
        if (array.length < 0) in_.FailAt(lengthOffset, "negative array length");
        // A string slot takes at least six bytes; reserve no more than the input can hold.
        const size_t expected = std::min(static_cast<size_t>(array.length), in_.Remaining() / 6);
        array.items.reserve(expected);
        array.itemIds.reserve(expected);
        bool dense = true;

        char16_t word[128];  // a short string record holds at most 127 bytes
        // Counts slots, nulls included, and so may run ahead of items.size(). Both it and nulls
        // are 64 bits wide, so the sums and the comparison below cannot overflow.
        int64_t filled = 0;
        while (filled < array.length) {
            // The usual word: decoded on the stack and built in place, one copy.
            int32_t itemId = 0;
            std::string_view utf8;
            size_t readable = 0;
            if (in_.TryReadShortObjectString(itemId, utf8, readable)) {
                // UTF-16 never needs more units than UTF-8 needs bytes, so 127 bytes always fit
                // into the 128 units of word.
                const ptrdiff_t units = DecodeUtf8To(utf8, word, readable);
                // Steps back over the text and its single length byte to report where the string
                // starts: a 5-byte text ending at offset 60 is reported at 54.
                if (units < 0) in_.FailAt(in_.Offset() - utf8.size() - 1, "string is not valid UTF-8");
                array.itemIds.push_back(itemId);
                array.items.emplace_back(word, static_cast<size_t>(units));
                ++filled;
                continue;
            }
            const size_t start = in_.Offset();
            const RecordType type = NextRecord();
            int64_t nulls = 0;
            switch (type) {
                case RecordType::BinaryObjectString:
                    array.itemIds.push_back(in_.ReadInt32());
                    in_.ReadUtf16String(array.items.emplace_back());
                    ++filled;
                    continue;
                case RecordType::MemberReference:
                    array.itemIds.push_back(in_.ReadInt32());
                    // Marks the position in items, not the array slot. The empty string added next
                    // is a placeholder that keeps items and itemIds the same length.
                    array.referenceItems.push_back(static_cast<uint32_t>(array.items.size()));
                    array.items.emplace_back();
                    ++filled;
                    continue;
                case RecordType::ObjectNull:
                    nulls = 1;
                    break;
                case RecordType::ObjectNullMultiple256:
                    nulls = in_.ReadByte();
                    break;
                case RecordType::ObjectNullMultiple:
                    nulls = in_.ReadInt32();
                    if (nulls < 0) in_.FailAt(start, "negative null count");
                    break;
                default:
                    Unsupported(type, start);
            }
            // Checked before adding, so filled can reach the length but never pass it, and the
            // loop ends exactly at the last slot.
            if (nulls > array.length - filled) in_.FailAt(start, "null slots run past the end of the array");
            if (dense && nulls > 0) {
                dense = false;
                // Set once, at the first null; later nulls must not move it.
                array.filledPrefix = static_cast<int32_t>(filled);
            }
            filled += nulls;
        }
        if (dense) array.filledPrefix = array.length;
        const int32_t id = array.objectId;
        doc_.arrays_.push_back(std::move(array));
        Register(id, Kind::StringArray, doc_.arrays_.size() - 1);
    }

    void Finish() {
        auto& objects = doc_.objects_;
        const auto byId = [](const Entry& a, const Entry& b) { return a.id < b.id; };
        // Objects nested in a class are registered before the class itself, so ids can arrive out
        // of order. The test saves the sort when they did not.
        if (!std::is_sorted(objects.begin(), objects.end(), byId))
            std::sort(objects.begin(), objects.end(), byId);
        // Equal ids are neighbours after sorting, so one pass finds them. Strings inside arrays
        // are not part of this check, as they are not registered.
        const auto duplicate = std::adjacent_find(
            objects.begin(), objects.end(), [](const Entry& a, const Entry& b) { return a.id == b.id; });
        if (duplicate != objects.end())
            in_.Fail("object id " + std::to_string(duplicate->id) + " used twice");
    }

    NrbfDocument& doc_;
    NrbfReader in_;
    std::unordered_map<int32_t, std::shared_ptr<const NrbfClassMetadata>> metadataById_;
};

NrbfDocument NrbfDocument::Parse(std::string_view bytes) {
    NrbfDocument doc;
    Parser(doc, bytes).Run();
    return doc;
}

// Needs the order that Finish sets up. lower_bound gives the first entry whose id is not smaller,
// which may belong to another id, hence the final comparison.
const NrbfDocument::Entry* NrbfDocument::Find(int32_t id) const {
    const auto it = std::lower_bound(objects_.begin(), objects_.end(), id,
                                     [](const Entry& e, int32_t value) { return e.id < value; });
    return it != objects_.end() && it->id == id ? &*it : nullptr;
}

const NrbfDocument::Entry* NrbfDocument::FindArrayItem(int32_t id) const {
    // The index is built on the first call, although the method is const, and is not rebuilt
    // afterwards. It describes the arrays as they were at that moment.
    if (!arrayItemsIndexed_) {
        for (size_t a = 0; a < arrays_.size(); ++a) {
            const NrbfStringArray& array = arrays_[a];
            size_t nextReference = 0;
            for (size_t k = 0; k < array.items.size(); ++k) {
                // Positions in referenceItems only rise, so one cursor running alongside k is
                // enough. These items are skipped because their id names an object stored
                // elsewhere and their text is just the placeholder.
                if (nextReference < array.referenceItems.size() && array.referenceItems[nextReference] == k) {
                    ++nextReference;
                    continue;
                }
                arrayItems_.push_back(Entry{array.itemIds[k], Kind::ArrayItem, static_cast<uint32_t>(a),
                                            static_cast<uint32_t>(k)});
            }
        }
        // A stable sort keeps equal ids in reading order, so a repeated id finds the string that
        // was read first.
        std::stable_sort(arrayItems_.begin(), arrayItems_.end(),
                         [](const Entry& x, const Entry& y) { return x.id < y.id; });
        arrayItemsIndexed_ = true;
    }
    const auto it = std::lower_bound(arrayItems_.begin(), arrayItems_.end(), id,
                                     [](const Entry& e, int32_t value) { return e.id < value; });
    return it != arrayItems_.end() && it->id == id ? &*it : nullptr;
}

// Gives null both for an unknown id and for an id that belongs to something other than a class.
// The pointer leads into this document and must not outlive it.
const NrbfClass* NrbfDocument::FindClass(int32_t id) const {
    const Entry* e = Find(id);
    return e && e->kind == Kind::Class ? &classes_[e->index] : nullptr;
}

NrbfStringArray* NrbfDocument::FindStringArray(int32_t id) {
    const Entry* e = Find(id);
    return e && e->kind == Kind::StringArray ? &arrays_[e->index] : nullptr;
}

const std::u16string* NrbfDocument::FindString(int32_t id) const {
    // An id registered as a class or an array ends the search with null. Array items are tried
    // only when the id is not registered at all, which also puts off building their index.
    if (const Entry* e = Find(id)) return e->kind == Kind::String ? &strings_[e->index] : nullptr;
    if (const Entry* e = FindArrayItem(id)) return &arrays_[e->index].items[e->item];
    return nullptr;
}

}  // namespace Brenvo::OfflineDatabase
