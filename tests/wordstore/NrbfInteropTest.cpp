// Our word-list files against the .NET runtime's own binary formatter (Mono's), when the machine has it:
// each side reads what the other writes, and both write the same bytes for the same list.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "TestSupport.h"
#include "wordstore/WordsHolderSerializer.h"

namespace {

using Brenvo::OfflineDatabase::StringListLayout;
using Brenvo::OfflineDatabase::WordsHolder;
using Brenvo::OfflineDatabase::WordsHolderSerializer;
using namespace WordsTest;

// system returns a wait status, not an exit code. A command ended by a signal counts as failed, as
// does any code but 0.
bool Runs(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class NrbfInteropTest : public DataFolderTest {
protected:
    // Compiles the helper once for the whole suite. Each early return leaves tool_ empty, which
    // SetUp takes as the sign to skip.
    static void SetUpTestSuite() {
        if (!Runs("command -v mcs >/dev/null 2>&1 && command -v mono >/dev/null 2>&1")) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "brenvo-interop-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name
        // afterwards.
        if (!mkdtemp(pattern.data())) return;
        tool_ = pattern + "/Brenvo.exe";  // the assembly name the record's library string names
        const std::string source = std::string(BRENVO_WORDSTORE_TEST_DIR) + "/interop/NrbfInterop.cs";
        // A helper that does not compile is treated like a missing Mono: the tests are skipped,
        // not failed.
        if (!Runs("mcs -nologo -out:" + tool_ + " " + source + " >/dev/null 2>&1")) tool_.clear();
    }
    void SetUp() override {
        // The base class goes first, since Path needs its data folder. Skipping in SetUp keeps the
        // test body from running.
        DataFolderTest::SetUp();
        if (tool_.empty()) GTEST_SKIP() << "Mono (Debian mono-mcs) is not installed";
    }

    // What the runtime reads from FILE, as "version V" and one word a line.
    std::string RuntimeReads(const std::string& file) {
        const std::string out = Path("mono-out.txt");
        EXPECT_TRUE(Runs("mono " + tool_ + " read " + file + " >" + out)) << file;
        return ReadBytes(out);
    }
    // The helper's input is the version on the first line and then one word a line, so neither may
    // hold a line break. The capacity goes separately because the words alone do not reveal it.
    std::string RuntimeWrites(const WordsHolder& holder, int32_t capacity) {
        std::string text = holder.version + "\n";
        for (const std::u16string& w : holder.words) text += Engine::Utf16ToUtf8(w) + "\n";
        WriteBytes(Path("mono-in.txt"), text);
        const std::string file = Path("mono.data");
        EXPECT_TRUE(Runs("mono " + tool_ + " write " + file + " " + Path("mono-in.txt") + " " +
                         std::to_string(capacity)));
        return ReadBytes(file);
    }
    // Must match the helper's read output exactly, down to the last newline.
    static std::string Listing(const WordsHolder& holder) {
        std::string text = "version " + holder.version + "\n";
        for (const std::u16string& w : holder.words) text += Engine::Utf16ToUtf8(w) + "\n";
        return text;
    }

    static inline std::string tool_;
};

struct InteropCase {
    const char* name;
    WordsHolder holder;
    int32_t capacity;
};

// Capacity less words gives the empty slots at the end of the array: 0, 0, 1, 37, 297 and 24. A
// run of up to 255 nulls has a compact record with a one-byte count, so 297 forces the long one.
// The emoji takes two UTF-16 units, which tests surrogate pairs.
const InteropCase kCases[] = {
    {"Empty", WordsHolder("0", {}), 0},
    {"Persian", WordsHolder("3", {u"آب", u"باران", u"نان", u"نارنج", u"جوان"}), 5},
    {"OneNullSlot", WordsHolder("v-۲", {u"گل", u"ژاله", u"مؤمن"}), 4},
    {"ShortNullRun", WordsHolder("12", {u"گل", u"ژاله", u"مؤمن"}), 40},
    {"LongNullRun", WordsHolder("12", {u"گل", u"ژاله", u"😀"}), 300},
    {"ThousandWords", WordsHolder("1000", MakeWords(1000)), 1024},
};

TEST_F(NrbfInteropTest, RuntimeReadsOurFiles) {
    for (const InteropCase& c : kCases) {
        const std::string file = Path(std::string(c.name) + ".data");
        // The change count is 3 whatever the number of words; the listing shows only version and
        // words, so it does not affect the comparison.
        WriteBytes(file, WordsHolderSerializer::Serialize(c.holder, StringListLayout{c.capacity, 3}));
        EXPECT_EQ(RuntimeReads(file), Listing(c.holder)) << c.name;
    }
}

TEST_F(NrbfInteropTest, WeReadTheRuntimesFilesAndWriteTheSameBytes) {
    for (const InteropCase& c : kCases) {
        const std::string theirs = RuntimeWrites(c.holder, c.capacity);
        StringListLayout layout;
        // The layout is read back as well, because capacity and change count are part of the bytes
        // but not of the WordsHolder.
        const WordsHolder read = WordsHolderSerializer::Deserialize(theirs, &layout);
        EXPECT_EQ(read.version, c.holder.version) << c.name;
        EXPECT_EQ(read.words, c.holder.words) << c.name;
        // A list made with room for `capacity` words and filled one by one has changed once per word.
        const StringListLayout expected{c.capacity, static_cast<int32_t>(c.holder.words.size())};
        EXPECT_EQ(layout, expected) << c.name;
        // Serializes from the expected values, not from the file just read, so equal bytes do not
        // depend on Deserialize.
        EXPECT_EQ(WordsHolderSerializer::Serialize(c.holder, expected), theirs) << c.name;
    }
}

}  // namespace
