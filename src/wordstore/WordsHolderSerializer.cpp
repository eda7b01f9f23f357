/*
 * Lays a WordsHolder out as a fixed sequence of NRBF records and rebuilds one from such records.
 * Writing emits the holder, its version, the list, the item array, the words and the trailing
 * nulls, linked by fixed ids. Reading parses the bytes into an NrbfDocument and follows the links
 * from the root to the list to its string array, checking each step before the strings are moved
 * out. StringListLayout carries the list's capacity and change counter in both directions, so a
 * file can be rewritten with the inner state it had.
 */
#include "wordstore/WordsHolderSerializer.h"

#include <array>
#include <limits>
#include <utility>

#include "engine/Strings.h"
#include "wordstore/NrbfDocument.h"
#include "wordstore/NrbfError.h"
#include "wordstore/NrbfFormat.h"
#include "wordstore/NrbfWriter.h"

namespace Brenvo::OfflineDatabase {

using Nrbf::BinaryType;
using Nrbf::PrimitiveType;

namespace {

// Object ids in the order the runtime hands them out for this graph; the library takes one too.
constexpr int32_t kHolderId = 1;
constexpr int32_t kLibraryId = 2;
constexpr int32_t kVersionId = 3;
constexpr int32_t kListId = 4;
constexpr int32_t kItemsId = 5;
// The words take consecutive ids from here on: the first gets 6, the tenth 15.
constexpr int32_t kFirstWordId = 6;

[[noreturn]] void Fail(const std::string& what) { throw NrbfError("word list file is damaged: " + what); }

const NrbfValue& RequireMember(const NrbfClass& object, std::string_view name) {
    const NrbfValue* value = object.Member(name);
    if (!value) Fail("class " + object.Name() + " has no member " + std::string(name));
    return *value;
}

// Both the kind and the primitive type are checked before the cast, so a value of another width or
// type is refused instead of being cut down.
int32_t RequireInt32(const NrbfClass& object, std::string_view name) {
    const NrbfValue& value = RequireMember(object, name);
    if (value.kind != NrbfValue::Kind::Primitive || value.primitiveType != PrimitiveType::Int32) {
        Fail("member " + std::string(name) + " is not a 32-bit integer");
    }
    return static_cast<int32_t>(value.primitive);
}

// Reference or in-place object: the id of the object the value names; 0 for null.
int32_t TargetId(const NrbfValue& value, std::string_view member) {
    if (value.kind == NrbfValue::Kind::Null) return 0;
    if (value.kind == NrbfValue::Kind::Primitive) Fail("member " + std::string(member) + " is not an object");
    return value.id;
}

// More lenient than the word list: a missing or null version reads as empty text, and only a value
// that is present but not a string fails.
std::string ReadVersion(const NrbfDocument& doc, const NrbfClass& holder) {
    const NrbfValue* value = holder.Member("version");
    if (!value || value->kind == NrbfValue::Kind::Null) return {};
    const std::u16string* text = doc.FindString(TargetId(*value, "version"));
    if (!text) Fail("member version is not a string");
    return Engine::Utf16ToUtf8(*text);
}

// References copy strings; a few bytes could otherwise name one long string a million times.
size_t ReferenceBudget(size_t fileSize) { return 4 * fileSize + 4096; }

// Moves the strings out of `doc`, so the item array there is spent once this returns.
std::vector<std::u16string> TakeWords(NrbfDocument& doc, const NrbfClass& holder, size_t fileSize,
                                      StringListLayout* layout) {
    const NrbfValue& wordsValue = RequireMember(holder, "words");
    if (wordsValue.kind == NrbfValue::Kind::Null) Fail("the word list is null");
    const NrbfClass* list = doc.FindClass(TargetId(wordsValue, "words"));
    // Only the start of the class name is compared; what follows the prefix may differ from the
    // name Serialize writes.
    if (!list || !list->Name().starts_with(Nrbf::kStringListClassPrefix)) {
        Fail("member words is not a list of strings");
    }
    const int32_t size = RequireInt32(*list, "_size");
    const NrbfValue* changeCount = list->Member("_version");
    const NrbfValue& itemsValue = RequireMember(*list, "_items");

    NrbfStringArray* items = nullptr;
    // A null item array is accepted as capacity 0, which the range check below lets through only
    // for a list of size 0.
    if (itemsValue.kind != NrbfValue::Kind::Null) {
        items = doc.FindStringArray(TargetId(itemsValue, "_items"));
        if (!items) Fail("the list's items are not a string array");
    }
    const int32_t capacity = items ? items->length : 0;
    if (size < 0 || size > capacity) {
        Fail("the list holds " + std::to_string(size) + " words in " + std::to_string(capacity) + " slots");
    }
    // Filled before the early return, so an empty list still reports its capacity and change
    // counter. A missing counter reads as 0.
    if (layout) {
        layout->capacity = capacity;
        layout->changeCount = changeCount && changeCount->kind == NrbfValue::Kind::Primitive
                                  ? static_cast<int32_t>(changeCount->primitive)
                                  : 0;
    }
    // Past this point size is at least 1 and no larger than capacity, so `items` cannot be null.
    if (size == 0) return {};

    const auto count = static_cast<size_t>(size);
    // Slots are counted from 0: with size 5 and a filled prefix of 3, the load fails and names
    // word 3.
    if (items->filledPrefix < size)
        Fail("word " + std::to_string(items->filledPrefix) + " of the list is null");
    // Copy referred strings before moving anything: a reference may name another slot of this array.
    std::vector<std::pair<size_t, std::u16string>> resolved;
    // Counted in UTF-16 units. A 1000-byte file gets 8096, so one reference to a 5000-unit string
    // passes and leaves 3096, and a second one fails.
    size_t budget = ReferenceBudget(fileSize);
    for (const uint32_t k : items->referenceItems) {
        // Stopping at the first index past the words relies on referenceItems being in ascending
        // order.
        if (k >= count) break;
        const std::u16string* target = doc.FindString(items->itemIds[k]);
        if (!target)
            Fail("word " + std::to_string(k) + " refers to unknown string " +
                 std::to_string(items->itemIds[k]));
        if (target->size() > budget) Fail("references repeat strings far beyond the file's size");
        budget -= target->size();
        resolved.emplace_back(k, *target);
    }
    for (auto& [k, text] : resolved) items->items[k] = std::move(text);

    std::vector<std::u16string> words;
    // When no slots are stored past the last word, the whole vector is taken over at once;
    // otherwise the first `count` strings are moved one by one and the rest stay behind.
    if (items->items.size() == count) {
        words = std::move(items->items);
    } else {
        words.assign(std::make_move_iterator(items->items.begin()),
                     std::make_move_iterator(items->items.begin() + static_cast<std::ptrdiff_t>(count)));
    }
    return words;
}

}  // namespace

StringListLayout StringListLayout::For(size_t wordCount) {
    // A count above the 32-bit maximum is clamped, and Serialize then refuses the list because the
    // capacity is smaller than the word count.
    const auto n = static_cast<int32_t>(std::min<size_t>(wordCount, std::numeric_limits<int32_t>::max()));
    return StringListLayout{n, n};
}

std::string WordsHolderSerializer::Serialize(const WordsHolder& holder) {
    return Serialize(holder, StringListLayout::For(holder.words.size()));
}

std::string WordsHolderSerializer::Serialize(const WordsHolder& holder, StringListLayout layout) {
    const size_t count = holder.words.size();
    // The negative test must come first: cast to size_t, a negative capacity would become huge and
    // pass.
    if (layout.capacity < 0 || static_cast<size_t>(layout.capacity) < count) {
        throw NrbfError("a list of " + std::to_string(count) + " words does not fit " +
                        std::to_string(layout.capacity) + " slots");
    }
    // Each word uses up one id from 6 on, so this limit keeps the running id within 32 bits,
    // including the increment after the last word.
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max() - kFirstWordId)) {
        throw NrbfError("too many words to serialize");
    }

    NrbfWriter out;
    // An estimate that avoids repeated growth: 8 bytes of record overhead per word and 2 bytes per
    // UTF-16 unit. Text that needs more still fits, because the string grows.
    size_t bytes = 512 + 8 * count;
    for (const std::u16string& w : holder.words) bytes += 2 * w.size();
    out.Bytes().reserve(bytes);

    out.SerializationHeader(kHolderId, -1);
    out.BinaryLibrary(kLibraryId, Nrbf::kGameLibraryName);
    const std::array<NrbfWriter::Member, 2> holderMembers{{
        {"version", BinaryType::String},
        {"words", BinaryType::SystemClass, PrimitiveType::Null, Nrbf::kStringListClassName},
    }};
    out.ClassWithMembersAndTypes(kHolderId, Nrbf::kWordsHolderClassName, holderMembers, kLibraryId);
    // Member values follow in the order of holderMembers: the version as a string in place, the
    // words as a reference to the list record that comes later.
    out.ObjectString(kVersionId, Engine::Utf8ToUtf16(holder.version));
    out.MemberReference(kListId);

    const std::array<NrbfWriter::Member, 3> listMembers{{
        {"_items", BinaryType::StringArray},
        {"_size", BinaryType::Primitive, PrimitiveType::Int32},
        {"_version", BinaryType::Primitive, PrimitiveType::Int32},
    }};
    out.SystemClassWithMembersAndTypes(kListId, Nrbf::kStringListClassName, listMembers);
    // The values again match the declared order: items, size, change counter. The reference points
    // ahead to the array record.
    out.MemberReference(kItemsId);
    out.Int32(static_cast<int32_t>(count));
    out.Int32(layout.changeCount);

    // The array announces `capacity` slots, and exactly that many must follow. Capacity 8 with 5
    // words means 5 strings and then 3 nulls.
    out.ArraySingleString(kItemsId, layout.capacity);
    int32_t id = kFirstWordId;
    for (const std::u16string& word : holder.words) out.ObjectString(id++, word);
    out.Nulls(static_cast<int64_t>(layout.capacity) - static_cast<int64_t>(count));
    out.MessageEnd();
    // Bytes() returns a reference to a member, so without the move the whole buffer would be
    // copied.
    return std::move(out.Bytes());
}

WordsHolder WordsHolderSerializer::Deserialize(std::string_view bytes, StringListLayout* layout) {
    NrbfDocument doc = NrbfDocument::Parse(bytes);
    const NrbfClass* holder = doc.FindClass(doc.RootId());
    if (!holder) Fail("the root object is not a class");
    if (holder->Name() != Nrbf::kWordsHolderClassName) Fail("the root object is a " + holder->Name());

    WordsHolder result;
    // Read before TakeWords empties the item array, since the version may refer to a string stored
    // there.
    result.version = ReadVersion(doc, *holder);
    result.words = TakeWords(doc, *holder, bytes.size(), layout);
    return result;
}

}  // namespace Brenvo::OfflineDatabase
