// The word-list record against the bytes the .NET runtime writes, round trips through our writer and
// reader, and damaged files.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <random>

#include "TestSupport.h"
#include "wordstore/NrbfError.h"
#include "wordstore/NrbfFormat.h"
#include "wordstore/NrbfReader.h"
#include "wordstore/NrbfWriter.h"
#include "wordstore/WordsHolderSerializer.h"

namespace {

using Brenvo::OfflineDatabase::NrbfError;
using Brenvo::OfflineDatabase::NrbfWriter;
using Brenvo::OfflineDatabase::StringListLayout;
using Brenvo::OfflineDatabase::WordsHolder;
using Brenvo::OfflineDatabase::WordsHolderSerializer;
using Brenvo::OfflineDatabase::Nrbf::BinaryType;
using Brenvo::OfflineDatabase::Nrbf::PrimitiveType;
namespace Nrbf = Brenvo::OfflineDatabase::Nrbf;
using namespace WordsTest;

const std::string kFixture = DataFile("wordsholder/database.data");

TEST(WordsHolderFixture, LoadsTheWordsTheRuntimeWrote) {
    StringListLayout layout;
    const WordsHolder holder = WordsHolderSerializer::Deserialize(ReadBytes(kFixture), &layout);
    EXPECT_EQ(holder.version, "3");
    EXPECT_EQ(holder.words, ReadJsonWords(DataFile("wordsholder/expected-words.json")));
    EXPECT_EQ(layout, (StringListLayout{5, 8}));
}

TEST(WordsHolderFixture, OurWriterProducesTheSameBytes) {
    const WordsHolder holder("3", ReadJsonWords(DataFile("wordsholder/expected-words.json")));
    // The runtime's list had changed 8 times; that counter is the only thing the words do not fix.
    EXPECT_EQ(WordsHolderSerializer::Serialize(holder, StringListLayout{5, 8}), ReadBytes(kFixture));
}

TEST(WordsHolderFixture, BytesAfterTheMessageEndAreIgnored) {
    // The tail opens like another string record (type 6, id 11, two bytes), which a reader that
    // went on would take in. The explicit length 16 keeps the zero bytes, at which a plain C
    // string would end.
    const std::string bytes = ReadBytes(kFixture) + std::string("\x06\x0b\x00\x00\x00\x02zz garbage", 16);
    EXPECT_EQ(WordsHolderSerializer::Deserialize(bytes).words,
              ReadJsonWords(DataFile("wordsholder/expected-words.json")));
}

struct RoundTripCase {
    const char* name;
    std::string version;
    std::vector<std::u16string> words;
};

class WordsHolderRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(WordsHolderRoundTrip, ReadsBackWhatItWrote) {
    const RoundTripCase& c = GetParam();
    StringListLayout layout;
    const WordsHolder back = WordsHolderSerializer::Deserialize(
        WordsHolderSerializer::Serialize(WordsHolder(c.version, c.words)), &layout);
    EXPECT_EQ(back.version, c.version);
    EXPECT_EQ(back.words, c.words);
    // Serialize was given no layout, so the one read back must be what For derives from the word
    // count.
    EXPECT_EQ(layout, StringListLayout::For(c.words.size()));
}

// MixedScripts holds an empty word, a word with spaces, a character that needs a surrogate pair
// and a word that starts with a zero-width non-joiner. In LongWords, 64 letters make 128 UTF-8
// bytes, one more than a one-byte prefix can state, and 70000 letters make 140000 bytes, above the
// 16383 that two prefix bytes can state.
INSTANTIATE_TEST_SUITE_P(
    Lists, WordsHolderRoundTrip,
    ::testing::Values(
        RoundTripCase{"Empty", "", {}},
        RoundTripCase{"Persian", "12", {u"آب", u"باران", u"نان", u"گنجشک", u"ژاله", u"مؤمن", u"مبدأ"}},
        RoundTripCase{"MixedScripts", "v2 — نسخه", {u"abc", u"", u"کلمه با فاصله", u"😀ا", u"\u200Cنیم"}},
        // 7-bit length prefixes of two and three bytes.
        RoundTripCase{"LongWords", "1", {std::u16string(64, u'ب'), std::u16string(70000, u'س'), u"a"}},
        RoundTripCase{"LongList", "99", MakeWords(100000)}),
    [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
    int32_t spare;  // empty slots after the last word
    Nrbf::RecordType nullRecord;
    size_t nullBytes;  // bytes of the null records, the message end not counted
};

class WordsHolderNullSlots : public ::testing::TestWithParam<LayoutCase> {};

// Slots after the last word are written as the runtime writes runs of nulls, and read back as capacity.
TEST_P(WordsHolderNullSlots, WritesRunsOfNullsAndReadsTheCapacityBack) {
    const LayoutCase& c = GetParam();
    const WordsHolder holder("5", {u"سیب", u"به"});
    const StringListLayout layout{2 + c.spare, 7};
    const std::string bytes = WordsHolderSerializer::Serialize(holder, layout);
    // Keeps the unsigned index below from wrapping round. The null record stands right before the
    // one-byte message end: with 2 spare slots it takes 2 bytes and so begins at size - 3.
    ASSERT_GT(bytes.size(), c.nullBytes + 1);
    EXPECT_EQ(static_cast<uint8_t>(bytes[bytes.size() - 1 - c.nullBytes]),
              static_cast<uint8_t>(c.nullRecord));
    EXPECT_EQ(static_cast<uint8_t>(bytes.back()), static_cast<uint8_t>(Nrbf::RecordType::MessageEnd));

    StringListLayout read;
    EXPECT_EQ(WordsHolderSerializer::Deserialize(bytes, &read).words, holder.words);
    EXPECT_EQ(read, layout);
}

// The spare counts lie on both sides of each switch: a single null has a record without a count, 2
// to 255 use a one-byte count, and from 256 on the count takes four bytes, which makes 5 with the
// type.
INSTANTIATE_TEST_SUITE_P(Capacities, WordsHolderNullSlots,
                         ::testing::Values(LayoutCase{1, Nrbf::RecordType::ObjectNull, 1},
                                           LayoutCase{2, Nrbf::RecordType::ObjectNullMultiple256, 2},
                                           LayoutCase{255, Nrbf::RecordType::ObjectNullMultiple256, 2},
                                           LayoutCase{256, Nrbf::RecordType::ObjectNullMultiple, 5},
                                           LayoutCase{1000000, Nrbf::RecordType::ObjectNullMultiple, 5}));

TEST(WordsHolderSerializer, RefusesALayoutTooSmallForTheWords) {
    EXPECT_THROW(WordsHolderSerializer::Serialize(WordsHolder("1", {u"الف", u"ب"}), StringListLayout{1, 0}),
                 NrbfError);
}

// Builds a holder stream record by record, so that a case can change one part of it.
struct Stream {
    std::string className{Nrbf::kWordsHolderClassName};
    std::string listClassName{Nrbf::kStringListClassName};
    std::function<void(NrbfWriter&)> wordsMember = [](NrbfWriter& w) { w.MemberReference(4); };
    // Kept apart from capacity so that a case can make the two disagree: size is the list's own
    // count, capacity the length of the array.
    int32_t size = 2;
    int32_t capacity = 2;
    // 3, or 2 to leave out _version; Build then drops its value as well as its declaration.
    int32_t memberCount = 3;
    std::function<void(NrbfWriter&)> items = [](NrbfWriter& w) {
        w.ObjectString(6, u"آب");
        w.ObjectString(7, u"بر");
    };
    bool end = true;

    // The ids are fixed, so that cases can refer to them: 1 the holder, 2 the library, 3 the
    // version string, 4 the list, 5 its array, and words from 6 on. The list and the array are
    // referred to before they are written, so the reader has to resolve references forward.
    std::string Build() const {
        NrbfWriter w;
        w.SerializationHeader(1, -1);
        w.BinaryLibrary(2, Nrbf::kGameLibraryName);
        const std::array<NrbfWriter::Member, 2> holder{
            {{"version", BinaryType::String},
             {"words", BinaryType::SystemClass, PrimitiveType::Null, listClassName}}};
        w.ClassWithMembersAndTypes(1, className, holder, 2);
        w.ObjectString(3, u"ن۱");
        wordsMember(w);
        const std::array<NrbfWriter::Member, 3> list{
            {{"_items", BinaryType::StringArray},
             {"_size", BinaryType::Primitive, PrimitiveType::Int32},
             {"_version", BinaryType::Primitive, PrimitiveType::Int32}}};
        w.SystemClassWithMembersAndTypes(4, listClassName,
                                         std::span(list).first(static_cast<size_t>(memberCount)));
        w.MemberReference(5);
        w.Int32(size);
        // Values follow the declared members in order and carry no tags. An undeclared value here
        // would be read as the start of the next record.
        if (memberCount == 3) w.Int32(size);
        w.ArraySingleString(5, capacity);
        items(w);
        if (end) w.MessageEnd();
        return w.Bytes();
    }
};

TEST(WordsHolderReader, FollowsReferencesToEarlierStrings) {
    Stream s;
    s.size = 4;
    s.capacity = 5;
    // Four words and one null fill the five slots; the library record between them takes no slot.
    s.items = [](NrbfWriter& w) {
        w.ObjectString(6, u"آب");
        w.MemberReference(6);  // the same string object twice
        w.BinaryLibrary(9, "Another, Version=1.0.0.0");
        w.MemberReference(3);  // the version string
        w.ObjectString(8, u"تر");
        w.Nulls(1);
    };
    const WordsHolder holder = WordsHolderSerializer::Deserialize(s.Build());
    EXPECT_EQ(holder.version, "ن۱");
    EXPECT_EQ(holder.words, (std::vector<std::u16string>{u"آب", u"آب", u"ن۱", u"تر"}));
}

TEST(WordsHolderReader, AcceptsAListWithoutChangeCounterAndOtherCoreLibrary) {
    Stream s;
    // The list has only _items and _size here, and its type name gives another assembly and
    // version; it must load all the same.
    s.memberCount = 2;
    s.listClassName =
        "System.Collections.Generic.List`1[[System.String, System.Private.CoreLib, Version=8.0.0.0]]";
    EXPECT_EQ(WordsHolderSerializer::Deserialize(s.Build()).words,
              (std::vector<std::u16string>{u"آب", u"بر"}));
}

struct DamagedCase {
    const char* name;
    // A function, so that the fixture is read when the case runs and not while the table is set
    // up.
    std::function<std::string()> bytes;
    const char* message;  // part of the error's text
};

// Overwrites bytes in place, so the length and later offsets stay as they were as long as the
// patch ends inside the data.
std::string Patched(std::string bytes, size_t offset, std::string_view with) {
    bytes.replace(offset, with.size(), with);
    return bytes;
}

// The patches at 0x16 hit a string's length prefix, seven bits to a byte: ff ff ff ff 07 is
// 2147483647, a legal length far past the end, while a fifth ff still says that more follows,
// which no 32-bit length can. The one at 0x115 turns an object's id into 1, which is already
// taken. D8 41 is a two-byte lead without its continuation.
const DamagedCase kDamaged[] = {
    {"Empty", [] { return std::string(); }, "empty file"},
    {"Text", [] { return std::string("[\"آب\"]"); }, "no serialization header"},
    {"FormatVersion", [] { return Patched(ReadBytes(kFixture), 9, std::string("\x02", 1)); },
     "unsupported format version 2.0"},
    {"NoMessageEnd",
     [] {
         Stream s;
         s.end = false;
         return s.Build();
     },
     "unexpected end of data"},
    {"StringPastTheEnd", [] { return Patched(ReadBytes(kFixture), 0x16, "\xff\xff\xff\xff\x07"); },
     "runs past the end"},
    {"LengthTooLong", [] { return Patched(ReadBytes(kFixture), 0x16, "\xff\xff\xff\xff\xff"); },
     "string length"},
    {"HugeMemberCount", [] { return Patched(ReadBytes(kFixture), 0x7c, "\xff\xff\xff\x7f"); },
     "member count 2147483647 out of range"},
    {"UnknownMemberType", [] { return Patched(ReadBytes(kFixture), 0x8e, "\x09"); }, "unknown member type 9"},
    {"UnsupportedRecord", [] { return Patched(ReadBytes(kFixture), 0x1d1, "\x07"); },
     "unexpected record type 7"},
    {"InvalidUtf8", [] { return Patched(ReadBytes(kFixture), 0x1e0, "\xd8\x41"); }, "not valid UTF-8"},
    {"OtherRootClass",
     [] {
         Stream s;
         s.className = "Brenvo.OfflineDatabase.Other";
         return s.Build();
     },
     "the root object is a Brenvo.OfflineDatabase.Other"},
    {"WordsNotAList",
     [] {
         Stream s;
         s.listClassName = "System.Collections.Hashtable";
         return s.Build();
     },
     "member words is not a list of strings"},
    {"WordsNull",
     [] {
         Stream s;
         s.wordsMember = [](NrbfWriter& w) { w.Nulls(1); };
         return s.Build();
     },
     "the word list is null"},
    {"SizeAboveCapacity",
     [] {
         Stream s;
         s.size = 3;
         return s.Build();
     },
     "the list holds 3 words in 2 slots"},
    {"NegativeSize",
     [] {
         Stream s;
         s.size = -1;
         return s.Build();
     },
     "the list holds -1 words"},
    {"NegativeArrayLength",
     [] {
         Stream s;
         // Size 0 is above -4 as well, so the message shows that the array length is refused
         // before the two are compared.
         s.capacity = -4;
         s.size = 0;
         return s.Build();
     },
     "negative array length"},
    {"NullWord",
     [] {
         Stream s;
         // Nulls are allowed only behind the last word; with size 2, slot 0 has to hold one.
         s.items = [](NrbfWriter& w) {
             w.Nulls(1);
             w.ObjectString(7, u"بر");
         };
         return s.Build();
     },
     "word 0 of the list is null"},
    {"NullsOverflowArray",
     [] {
         Stream s;
         s.items = [](NrbfWriter& w) {
             // One word and 300 nulls make 301 entries for 2 slots.
             w.ObjectString(6, u"آب");
             w.Nulls(300);
         };
         return s.Build();
     },
     "null slots run past the end of the array"},
    {"HugeArrayOfNulls",
     [] {
         Stream s;
         // A five-byte record claims 2147483647 slots, and a reader that made room for them first
         // would ask for gigabytes. The size is still 2, so the load has to fail on word 0.
         s.capacity = 0x7fffffff;
         s.items = [](NrbfWriter& w) { w.Nulls(0x7fffffff); };
         return s.Build();
     },
     "word 0 of the list is null"},
    {"DanglingReference",
     [] {
         Stream s;
         s.items = [](NrbfWriter& w) {
             w.ObjectString(6, u"آب");
             w.MemberReference(42);
         };
         return s.Build();
     },
     "refers to unknown string 42"},
    {"DuplicateId", [] { return Patched(ReadBytes(kFixture), 0x115, std::string("\x01", 1)); },
     "object id 1 used twice"},
    {"ReferenceBomb",
     [] {
         Stream s;
         // About 45 KB of data, one 20000-byte string and 5000 references of five bytes, would
         // grow to 5001 copies or about 100 MB.
         s.size = s.capacity = 5001;
         s.items = [](NrbfWriter& w) {
             w.ObjectString(6, std::u16string(10000, u'ب'));
             for (int i = 0; i < 5000; ++i) w.MemberReference(6);
         };
         return s.Build();
     },
     "references repeat strings far beyond the file's size"},
};

class WordsHolderDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(WordsHolderDamaged, FailsWithAClearError) {
    const std::string bytes = GetParam().bytes();
    try {
        WordsHolderSerializer::Deserialize(bytes);
        FAIL() << "loaded a damaged file";
    } catch (const NrbfError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("word list file is damaged: "), 0u) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WordsHolderDamaged, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

// The cut lands in record types, numbers and text by turns, and a shortened file must not load as
// a shorter list.
TEST(WordsHolderDamaged, EveryTruncationFails) {
    const std::string bytes = ReadBytes(kFixture);
    for (size_t n = 0; n + 1 < bytes.size(); ++n) {
        EXPECT_THROW(WordsHolderSerializer::Deserialize(std::string_view(bytes).substr(0, n)), NrbfError)
            << n << " bytes";
    }
}

TEST(WordsHolderDamaged, RandomBytesAndFlippedBytesNeverCrash) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    const std::string fixture = ReadBytes(kFixture);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        // Even rounds take up to 599 random bytes; odd ones overwrite 1 to 4 bytes of the fixture,
        // which gets deeper into the reader.
        if (round % 2 == 0) {
            bytes.resize(random() % 600);
            for (char& c : bytes) c = static_cast<char>(random());
            if (round % 4 == 0 && !bytes.empty()) bytes[0] = 0;  // get past the header check now and then
        } else {
            bytes = fixture;
            for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
                bytes[random() % bytes.size()] = static_cast<char>(random());
            }
        }
        // Loading without an error is fine, since a changed byte may just alter a letter. An
        // exception of another type escapes and fails the test.
        try {
            WordsHolderSerializer::Deserialize(bytes);
        } catch (const NrbfError&) {
        }
    }
}

}  // namespace

namespace {

using Brenvo::OfflineDatabase::DecodeUtf8;

// Both decoding paths: the block path for short all-two-byte words (with 16 readable bytes) and the
// general one.
TEST(DecodeUtf8, AcceptsWellFormedAndRejectsIllFormedText) {
    // C2 80 and DF BF are the two ends of the two-byte range. F5 80 80 80 would lie above
    // U+10FFFF, and E0 9F BF is U+07FF spelled with three bytes where two suffice.
    const std::pair<std::string, std::optional<std::u16string>> cases[] = {
        {"", u""},
        {"آب", u"آب"},
        {"\xD8\xA2\xD8\xA8\xD8\xA7\xD8\xB1\xD8\xA7\xD9\x86\xD9\x87\xD8\xA7", u"آبارانها"},  // 16 bytes
        {"ab", u"ab"},
        {"\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
        {"\xF0\x9F\x98\x80", u"😀"},
        {"\xE2\x80\x8C", u"\u200C"},
        {"\xC0\x80", std::nullopt},          // overlong
        {"\xD8\xA2\xC1\xBF", std::nullopt},  // overlong in the second pair
        {"\xD8\xA2\xD8", std::nullopt},      // cut short
        {"\xD8\xA2\xD8\x41", std::nullopt},  // no continuation
        {"\xBF\xD8", std::nullopt},          // continuation first
        {"\xED\xA0\x80", std::nullopt},      // a surrogate
        {"\xF5\x80\x80\x80", std::nullopt},
        {"\xE0\x9F\xBF", std::nullopt},
    };
    for (const auto& [utf8, expected] : cases) {
        // readable counts the bytes that may be read from the start of the word, padding included;
        // 0 rules out the block path.
        for (const size_t readable : {size_t{0}, utf8.size() + 32}) {
            // C3 only starts a character, so a run of it is ill-formed: a decoder that judged
            // these bytes too would refuse good words.
            std::string padded = utf8 + std::string(32, '\xC3');  // bytes past the word must not matter
            std::u16string out;
            const bool ok = DecodeUtf8(std::string_view(padded).substr(0, utf8.size()), out, readable);
            ASSERT_EQ(ok, expected.has_value()) << utf8 << " readable " << readable;
            if (ok) {
                EXPECT_EQ(out, *expected) << utf8;
            }
        }
    }
}

}  // namespace
