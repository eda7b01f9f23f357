// Encrypted settings: known answers made by an independent tool, interchange with the openssl command
// line, the stored-settings behaviour, and values that do not decrypt.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "EngineFixture.h"
#include "engine/AtomicFile.h"
#include "engine/Prefs.h"
#include "engine/Strings.h"
#include "settings/Aes.h"
#include "settings/EncyptionPrefs.h"
#include "settings/Md5Hash.h"

using namespace Brenvo::Library;

namespace {

nlohmann::json Vectors() {
    std::string text;
    // ASSERT macros return void and so cannot be used in a function that returns a value. If the
    // read fails and the text stays empty, the parse below throws and ends the test anyway.
    EXPECT_TRUE(
        Engine::ReadWholeFile(std::string(BRENVO_TEST_DATA_DIR) + "/crypto/crypto-vectors.json", text));
    return nlohmann::json::parse(text);
}

std::string Hex(const Bytes& b) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // The high four bits come first, as openssl expects for -K and -iv: 0xA7 becomes "a7".
    for (uint8_t c : b) out += {hex[c >> 4], hex[c & 15]};
    return out;
}

// Each UTF-16 unit is written low byte first and without a byte order mark, so "A" becomes 41 00.
// This is the plaintext layout that the stored settings use, so the openssl test needs it on both
// sides.
std::string Utf16Le(const std::string& utf8) {
    std::string out;
    for (char16_t u : Engine::Utf8ToUtf16(utf8))
        out += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    return out;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so this can be used freely in failure messages.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CryptoTest : public EngineTest::EngineFixture {
protected:
    // EncyptionPrefs keeps static state such as the remembered token, so it is cleared on both
    // sides of a test. The destructor's reset runs before the base fixture is torn down.
    CryptoTest() { EncyptionPrefs::ResetForTests(); }
    ~CryptoTest() override { EncyptionPrefs::ResetForTests(); }

    // Makes `id` this data folder's device identifier.
    void UseDevice(const std::string& id) {
        Engine::WriteFileAtomically(data.File("device_id"), id);
        // The reset has to follow the write, so that nothing remembered under the previous
        // identifier is used with the new one.
        EncyptionPrefs::ResetForTests();
    }
    // Runs the openssl command line; true when it exits 0.
    bool OpenSsl(const std::string& args) {
        // Error output goes to a file so that a failed assertion can print what openssl said.
        const std::string command = "openssl enc -aes-256-cbc " + args + " 2>" + data.File("openssl.err");
        return std::system(command.c_str()) == 0;
    }
};

TEST_F(CryptoTest, StoredFormsMatchTheKnownAnswers) {
    const auto v = Vectors()["encryptedPrefs"];
    UseDevice(v["deviceId"]);
    for (const auto& entry : v["values"]) {
        const std::string plain = entry["plain"], stored = entry["stored"];
        SCOPED_TRACE(plain);
        EncyptionPrefs::SetEncryptedData("Probe", plain);
        // An exact match is possible only because encryption is repeatable: one device and one
        // text give one stored form. The lines after it check the other direction, reading a form
        // that was not produced by this code.
        EXPECT_EQ(Engine::Prefs::GetString("Probe"), stored);
        Engine::Prefs::SetString("Known", stored);
        EXPECT_EQ(EncyptionPrefs::GetEncryptedData("Known"), plain);
    }
}

TEST_F(CryptoTest, Md5KnownAnswers) {
    // The document is held in a named variable because looping directly over Vectors()["md5"]
    // would leave the loop with a reference into a temporary that is already destroyed in language
    // modes before C++23.
    const auto vectors = Vectors();
    for (const auto& entry : vectors["md5"]) {
        const std::string input = entry["input"];
        EXPECT_EQ(Md5Hash::Create(input), entry["md5"].get<std::string>()) << input;
    }
}

TEST_F(CryptoTest, OpensslCommandLineReadsOursAndWeReadItsOutput) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    UseDevice(id);
    const Bytes key = EncyptionPrefs::KeyFor(id), iv = EncyptionPrefs::IvFor(id);
    // AES-256 takes a 32-byte key and CBC a 16-byte IV. Both sizes are asserted before the values
    // are turned into command-line arguments, so a wrong length is reported here and not as an
    // openssl failure.
    ASSERT_EQ(key.size(), 32u);
    ASSERT_EQ(iv.size(), 16u);
    // -a selects base64 and -A keeps it on a single line. Without -A openssl would wrap longer
    // output, and FromBase64 refuses line breaks.
    const std::string keys = "-K " + Hex(key) + " -iv " + Hex(iv) + " -a -A";

    const std::string ours = "کلمه‌ها و 123 \"quoted\"";
    EncyptionPrefs::SetEncryptedData("Value", ours);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before openssl opens it.
    std::ofstream(data.File("ours.b64"), std::ios::binary) << Engine::Prefs::GetString("Value");
    ASSERT_TRUE(OpenSsl("-d " + keys + " -in " + data.File("ours.b64") + " -out " + data.File("ours.plain")))
        << ReadFile(data.File("openssl.err"));
    EXPECT_EQ(ReadFile(data.File("ours.plain")), Utf16Le(ours));

    const std::string theirs = "متن از بیرون";
    std::ofstream(data.File("theirs.plain"), std::ios::binary) << Utf16Le(theirs);
    ASSERT_TRUE(OpenSsl(keys + " -in " + data.File("theirs.plain") + " -out " + data.File("theirs.b64")))
        << ReadFile(data.File("openssl.err"));
    // Any line ending after the base64 text is removed first, because FromBase64 treats it as
    // malformed input.
    std::string stored = ReadFile(data.File("theirs.b64"));
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
    Engine::Prefs::SetString("Theirs", stored);
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("Theirs"), theirs);
}

TEST_F(CryptoTest, ValuesFromAnotherDeviceOrDamagedTextFailWithAnError) {
    const auto v = Vectors()["encryptedPrefs"];
    // A fixed foreign identifier gives the same wrong key on every run, so the outcome for the
    // fixed vectors cannot vary.
    UseDevice("ffffffffffffffffffffffffffffffff");
    // The samples fail at different stages: characters outside the alphabet, a length that is not
    // a multiple of four, valid base64 holding only 3 bytes where a cipher block needs 16, and a
    // text of 23 characters that is one padding sign short.
    const char* damaged[] = {"not base64!", "abc", "AAAA", "zqSxKLWTCT5OwuSM3B/Bnw="};
    for (const auto& entry : v["values"]) {
        Engine::Prefs::SetString("Copied", entry["stored"].get<std::string>());
        EXPECT_THROW(EncyptionPrefs::GetEncryptedData("Copied"), std::runtime_error) << entry["plain"];
    }
    for (const char* text : damaged) {
        Engine::Prefs::SetString("Damaged", text);
        EXPECT_THROW(EncyptionPrefs::GetEncryptedData("Damaged"), std::runtime_error) << text;
    }
    const Aes other;  // a fresh random key
    EXPECT_THROW(other.DecryptFromBase64String(v["values"][1]["stored"].get<std::string>()),
                 std::runtime_error);
}

TEST_F(CryptoTest, StoredSettingsBehaviour) {
    UseDevice("0123456789abcdef0123456789abcdef");
    // A name that was never stored is an ordinary case and gives nullopt, while a stored value
    // that cannot be decrypted throws.
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("Never"), std::nullopt);
    EXPECT_EQ(EncyptionPrefs::GetEncryptedDataInt("Never"), std::nullopt);

    EncyptionPrefs::SetEncryptedData("Coin", 5);
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("Coin"), "5");
    EncyptionPrefs::SetEncryptedData("Coin", -1200);
    EXPECT_EQ(EncyptionPrefs::GetEncryptedDataInt("Coin"), -1200);
    // Integers are stored as decimal text, so reading one has to parse the whole of it. "12a" is
    // refused despite its leading digits, and 99999999999 is refused because it exceeds a 32-bit
    // int, whose maximum is 2147483647.
    EncyptionPrefs::SetEncryptedData("Coin", std::string("12a"));
    EXPECT_THROW(EncyptionPrefs::GetEncryptedDataInt("Coin"), std::runtime_error);
    EncyptionPrefs::SetEncryptedData("Coin", std::string("99999999999"));
    EXPECT_THROW(EncyptionPrefs::GetEncryptedDataInt("Coin"), std::runtime_error);

    EncyptionPrefs::SetEncryptedData("Empty", std::string());
    // Padding fills even an empty text up to a full 16-byte block. An empty value therefore stays
    // distinct from one that was never stored.
    EXPECT_EQ(FromBase64(Engine::Prefs::GetString("Empty")).size(), 16u);  // one block
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("Empty"), "");

    EncyptionPrefs::SetEncryptedData("A", std::string("[\"ch1-lvl1\"]"));
    EncyptionPrefs::SetEncryptedData("B", std::string("[\"ch1-lvl1\"]"));
    // The setting's name plays no part in the encryption, so equal texts under different names are
    // stored identically.
    EXPECT_EQ(Engine::Prefs::GetString("A"), Engine::Prefs::GetString("B"));
    // A null text is refused before anything is written; the read below still finds the earlier
    // value.
    EXPECT_THROW(EncyptionPrefs::SetEncryptedData("A", static_cast<const char*>(nullptr)),
                 std::invalid_argument);
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("A"), "[\"ch1-lvl1\"]");
}

TEST_F(CryptoTest, TokenIsKeptInMemoryUntilTheNextWrite) {
    UseDevice("0123456789abcdef0123456789abcdef");
    EncyptionPrefs::SetEncryptedData("ClientAccountToken", std::string("old"));
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("ClientAccountToken"), "old");
    // Later reads come from memory, even if the stored text changes behind our back.
    Engine::Prefs::SetString("ClientAccountToken", "garbage");
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("ClientAccountToken"), "old");
    // A write has to replace the copy in memory as well as the stored text, and a delete has to
    // drop both. If either missed the memory, the reads below would still return the previous
    // token.
    EncyptionPrefs::SetEncryptedData("ClientAccountToken", std::string("new"));
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("ClientAccountToken"), "new");
    EncyptionPrefs::DeleteEncryptedData("ClientAccountToken");
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("ClientAccountToken"), std::nullopt);
}

TEST_F(CryptoTest, ShortDeviceIdentifiersStillGiveOneStableKey) {
    // The key must come out the same on each call, or values saved in one run could not be read in
    // the next. Identifiers that differ only in their last character must still give different
    // keys.
    const Bytes a = EncyptionPrefs::KeyFor("short-id"), b = EncyptionPrefs::KeyFor("short-id");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(EncyptionPrefs::IvFor("short-id").size(), 16u);
    EXPECT_NE(EncyptionPrefs::KeyFor("short-id"), EncyptionPrefs::KeyFor("short-ie"));
    // Multi-byte characters: 32 characters would not be 32 bytes.
    const std::string persian = "۰۱۲۳۴۵۶۷۸۹۰۱۲۳۴۵۶۷۸۹۰۱۲۳۴۵۶۷۸۹۰۱";
    // Persian digits take two bytes each in UTF-8, so these 32 characters are 64 bytes. The round
    // trip shows that the derived key and IV still have sizes the cipher accepts.
    const Aes aes(EncyptionPrefs::KeyFor(persian), EncyptionPrefs::IvFor(persian));
    EXPECT_EQ(aes.DecryptFromBase64String(aes.EncryptToBase64String("x")), "x");
}

TEST(Base64Test, RoundTripsAndRejectsMalformedText) {
    // Lengths 0 to 7 meet each remainder modulo 3 at least twice, and so each form of padding. The
    // byte values start at 0xF0 to catch mistakes with signed characters.
    for (size_t n = 0; n < 8; ++n) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0xF0 + i);
        EXPECT_EQ(FromBase64(ToBase64(b)), b) << n;
    }
    EXPECT_EQ(ToBase64({'f', 'o', 'o', 'b'}), "Zm9vYg==");
    // In order: one padding sign missing, a line break inside, padding in the middle, a last group
    // with a single data character (6 bits, less than a byte), and a character from the URL-safe
    // alphabet.
    for (const char* bad : {"Zm9vYg=", "Zm9v\nYg==", "Zm=vYg==", "Zm9vY===", "Zm9-Yg=="})
        EXPECT_THROW(FromBase64(bad), std::runtime_error) << bad;
}

}  // namespace
