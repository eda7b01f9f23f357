// The configuration record and its overrides, and the small helpers of the client.

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "EngineFixture.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "api/GameConfig.h"
#include "api/Library/Extensions/HttpStatusNames.h"
#include "api/Library/Extensions/JsonExtensions.h"
#include "api/Library/Extensions/StringExtensions.h"
#include "api/Models/ApiErrorResponse.h"
#include "api/Models/User.h"
#include "engine/Paths.h"
#include "settings/EncyptionPrefs.h"

using namespace Brenvo;
using Library::Extensions::StringExtensions;

namespace {

// Clears GameConfig's static state in both the constructor and the destructor, so that overrides
// or a configuration set by one test do not reach the next in the same process.
class ConfigTest : public EngineTest::EngineFixture {
protected:
    ConfigTest() { GameConfig::ResetForTests(); }
    ~ConfigTest() override {
        GameConfig::ResetForTests();
        // The environment belongs to the whole process. The first test ends with
        // BRENVO_RTC_API_PORT set to "port", which makes LoadConfiguration throw, so leaving it
        // set would break later tests.
        for (const char* name :
             {"BRENVO_API_URL", "BRENVO_RTC_HOST", "BRENVO_RTC_PORT", "BRENVO_RTC_API_PORT", "BRENVO_CONFIG"})
            unsetenv(name);
    }
};

// Three layers set the RTC port: 5001 in the file, 6001 in the environment and 7001 in the
// overrides, and the last wins. The RTC API port is set in the file alone when the component
// loads, so it stays 5000.
TEST_F(ConfigTest, ShippedRecordLoadsAndOverridesApplyInOrder) {
    Engine::Paths::SetAssetsPath(BRENVO_SOURCE_ASSETS_DIR);
    const GameConfiguration shipped = GameConfig::LoadConfiguration();
    EXPECT_EQ(shipped.apiUrl, "http://127.0.0.1:8080");
    EXPECT_EQ(shipped.rtcServerAddress, "127.0.0.1");
    EXPECT_EQ(shipped.rtcServerPort, 5001);
    EXPECT_EQ(shipped.rtcApiPort, 5000);
    EXPECT_EQ(shipped.rtcUdpPort, 5200);
    EXPECT_GT(shipped.androidBundleVersion, 0);
    EXPECT_FALSE(shipped.storeBaseUrl.empty());
    EXPECT_FALSE(shipped.adRewardedPlacementId.empty());

    setenv("BRENVO_API_URL", "http://10.0.0.2:9000", 1);
    setenv("BRENVO_RTC_PORT", "6001", 1);
    ConfigOverrides flags;
    flags.rtcPort = 7001;
    flags.rtcHost = "192.168.1.5";
    GameConfig::SetOverrides(flags);

    // The component loads the configuration without a direct call: once it is added and one frame
    // has run, Data() can be read.
    Engine::Object* first = runtime->CreateObject("Config");
    first->AddComponent<GameConfig>();
    runtime->Frame(0);
    ASSERT_TRUE(GameConfig::Configured());
    EXPECT_EQ(GameConfig::Data().apiUrl, "http://10.0.0.2:9000");  // environment over the file
    EXPECT_EQ(GameConfig::Data().rtcServerPort, 7001);             // command line over the environment
    EXPECT_EQ(GameConfig::Data().rtcServerAddress, "192.168.1.5");
    EXPECT_EQ(GameConfig::Data().rtcApiPort, 5000);

    // A port that is not a number stops the load instead of leaving the file's 5000 in place.
    setenv("BRENVO_RTC_API_PORT", "port", 1);
    EXPECT_THROW(GameConfig::LoadConfiguration(), std::runtime_error);
}

TEST_F(ConfigTest, ConfigFileFromTheCommandLineAndBadFiles) {
    assets.Write("mine.json",
                 R"({"apiUrl":"http://h:1","rtcServerPort":2,"ignoreCheckUpdate":true,"unknown":1})");
    ConfigOverrides flags;
    flags.configFile = assets.File("mine.json");
    GameConfig::SetOverrides(flags);
    const GameConfiguration c = GameConfig::LoadConfiguration();
    EXPECT_EQ(c.apiUrl, "http://h:1");
    EXPECT_TRUE(c.ignoreCheckUpdate);

    // In order: text that is not JSON, an array where an object belongs, a port given as text, and
    // 70000, which is above 65535, the highest port number.
    for (const char* bad : {"not json", "[1]", R"({"rtcServerPort":"x"})", R"({"rtcApiPort":70000})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(GameConfiguration::FromJsonText(bad, "test"), std::runtime_error);
    }
    EXPECT_THROW(GameConfiguration::LoadFromFile(assets.File("missing.json")), std::runtime_error);
}

// The constructor's reset leaves no configuration, so the request ends in std::logic_error. Failed
// loads raise std::runtime_error, which keeps the two apart.
TEST_F(ConfigTest, RequestsBeforeTheConfigurationFailToTheCaller) {
    EXPECT_FALSE(GameConfig::Configured());
    EXPECT_THROW(Engine::RunToCompletion(ApiRequests::UserApiRequests::GetMyId()), std::logic_error);
}

// A stored token goes into the Authorization header only when it cannot break the header line.
TEST_F(ConfigTest, AStoredTokenWithControlCharactersIsNotSent) {
    // The NUL case needs the explicit length 4: built from the bare literal, the string would end
    // at "ab" and count as a good token. The last case holds 0x7f, a control character that a test
    // for values below 0x20 would miss.
    const struct {
        std::string token;
        bool sent;
    } cases[] = {{"abc.DEF-123_~+/=", true}, {"abc\r\nX-Injected: 1", false},
                 {"abc\n", false},           {std::string("ab\0c", 4), false},
                 {"tab\there", false},       {"del\x7f", false}};
    GameConfig::Configure(GameConfiguration{});
    for (const auto& c : cases) {
        Library::EncyptionPrefs::SetEncryptedData(Library::EncyptionPrefs::TokenKey, c.token);
        EXPECT_EQ(GameConfig::GetApiClient(true).HasAuthenticator(), c.sent) << c.token;
    }
    EXPECT_FALSE(GameConfig::GetApiClient(false).HasAuthenticator()) << "asked for no authentication";
}

// Codes without a name come back as their digits, as 0, 418 and 599 show.
TEST(HelpersTest, StatusNames) {
    using Library::Extensions::HttpStatusName;
    const std::pair<int, const char*> cases[] = {{0, "0"},
                                                 {200, "OK"},
                                                 {204, "NoContent"},
                                                 {401, "Unauthorized"},
                                                 {404, "NotFound"},
                                                 {413, "RequestEntityTooLarge"},
                                                 {418, "418"},
                                                 {429, "TooManyRequests"},
                                                 {500, "InternalServerError"},
                                                 {503, "ServiceUnavailable"},
                                                 {599, "599"}};
    for (const auto& [status, name] : cases) EXPECT_EQ(HttpStatusName(status), name) << status;
}

// The accepted cases include a quoted name with a space, an address in brackets and a host without
// a dot. A space outside quotes, a leading dot, doubled dots and an empty side of the @ are
// refused.
TEST(HelpersTest, EmailAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"player@example.com", true},
        {"first.last+tag@mail.example.ir", true},
        {"\"quoted name\"@example.com", true},
        {"a@[127.0.0.1]", true},
        {"a@localhost", true},
        {"no-at-sign.example.com", false},
        {"@example.com", false},
        {"a@", false},
        {"a..b@example.com", false},
        {".a@example.com", false},
        {"a b@example.com", false},
        {"a@exa mple.com", false},
        {"a@example..com", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(StringExtensions::IsEmail(text), valid) << text;
}

// Each 16-bit character outside ASCII is hashed as one "?", so different words with the same
// number of such letters share a digest. Hashing UTF-8 bytes instead would feed in six bytes for
// the three letters and change the digest.
TEST(HelpersTest, Md5CountsNonAsciiCharactersAsQuestionMarks) {
    EXPECT_EQ(StringExtensions::ToMd5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(StringExtensions::ToMd5("رمز1234"), StringExtensions::ToMd5("???1234"));
    EXPECT_EQ(StringExtensions::ToMd5("رمز1234"), StringExtensions::ToMd5("سلا1234"));
    // A character outside the 16-bit range is two 16-bit characters, so two "?".
    EXPECT_EQ(StringExtensions::ToMd5("a😀"), StringExtensions::ToMd5("a??"));
}

// The member name is matched in any case, and the code may be a number or a name. An unknown
// number gives its digits, and an object without the member counts as code 0. An empty body or
// null is no record, while a malformed body throws.
TEST(HelpersTest, ErrorRecords) {
    using Models::ApiErrorResponse;
    struct Case {
        const char* body;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {R"({"ResultCode":104})", "UserNotFound"},
        {R"({"resultCode":104})", "UserNotFound"},
        {R"({"RESULTCODE":"UserNameExists"})", "UserNameExists"},
        {R"({"ResultCode":999})", "999"},
        {R"({"ResultCode":-1})", "Failed"},
        {R"({})", "0"},
        {"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto record = ApiErrorResponse::FromBody(c.body);
        EXPECT_EQ(record ? std::optional<std::string>(record->Message()) : std::nullopt, c.message);
    }
    EXPECT_THROW(ApiErrorResponse::FromBody("<html>"), Library::Extensions::InvalidResponseError);
    EXPECT_THROW(ApiErrorResponse::FromBody(R"({"ResultCode":{}})"),
                 Library::Extensions::InvalidResponseError);
}

TEST(HelpersTest, UserRecordReadsNamesInAnyCaseAndKeepsDefaults) {
    // A null leaves the default in place, here an empty Email and no UpdatedAt, and the unknown
    // member Extra is skipped.
    const auto j = nlohmann::json::parse(R"({"id":12,"USERNAME":"ali","coin":300,"sex":1,"IsOnline":true,
        "createdAt":"2024-03-01T10:20:30.1234567Z","UpdatedAt":null,"Email":null,"Extra":[1,2]})");
    const Models::User u = Models::User::FromJson(j);
    EXPECT_EQ(u.Id, 12);
    EXPECT_EQ(u.UserName, "ali");
    EXPECT_EQ(u.Coin, 300);
    EXPECT_EQ(u.Sex, Enums::ServerGender::Female);
    EXPECT_TRUE(u.IsOnline);
    EXPECT_EQ(u.Email, "");
    EXPECT_FALSE(u.UpdatedAt);
    // All seven fractional digits must survive, which takes a time step of 100 nanoseconds or
    // finer.
    EXPECT_EQ(Models::FormatTimestamp(u.CreatedAt), "2024-03-01T10:20:30.1234567Z");
    // The offset is taken off to reach UTC, 12:20:30 minus two hours being 10:20:30, and a zero
    // fraction is not printed.
    EXPECT_EQ(Models::FormatTimestamp(Models::ParseTimestamp("2024-03-01T12:20:30+02:00")),
              "2024-03-01T10:20:30Z");
    EXPECT_EQ(Models::FormatTimestamp(Models::MinTimestamp()), "0001-01-01T00:00:00Z");
    EXPECT_THROW(Models::User::FromJson(nlohmann::json::parse(R"({"CreatedAt":"yesterday"})")),
                 Library::Extensions::InvalidResponseError);

    // No avatar is passed; its name follows from the gender argument.
    const Models::User signUp("ali", "pw", "Ali", 1, 0, Enums::ServerGender::Female);
    EXPECT_EQ(signUp.Avatar, "Female");
    EXPECT_EQ(signUp.Sex, Enums::ServerGender::Female);
}

// A space becomes a plus, ~ and / are escaped in upper-case hex, and the other marks stay.
// Characters outside ASCII are escaped byte by byte in UTF-8, two bytes for this letter.
TEST(HelpersTest, FormEncoding) {
    EXPECT_EQ(Library::FormEncode("a b-_.!*()~/"), "a+b-_.!*()%7E%2F");
    EXPECT_EQ(Library::FormEncode("ب"), "%D8%A8");
}

}  // namespace
