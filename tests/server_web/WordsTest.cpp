// Publishing word lists, the three-step download with one-time tokens, word suggestions and reports of
// words the list lacked.

#include <filesystem>
#include <fstream>

#include "TestServer.h"
#include "WebServerFixture.h"
#include "server/storage/Storage.h"

// Publishes word lists by calling the publish command in the test process on the fixture's data
// folder, then checks what the running server answers over HTTP without a restart. A download
// takes three steps: a token is requested with the version the device has, the version is asked
// for, and the token is used in the download path. The `deviceId` header ties these steps
// together, so the helpers must use the same device throughout. Suggestion and missing-word tests
// go through a logged-in player, then open the storage on the same folder to count what was kept.
int RunPublishWords(const std::string& file, const std::string& version, const std::string& dataDir);

namespace BrenvoTest {
namespace {

using nlohmann::json;

const std::string kAb = "\xD8\xA2\xD8\xA8";                             // آب
const std::string kNan = "\xD9\x86\xD8\xA7\xD9\x86";                    // نان
const std::string kBaran = "\xD8\xA8\xD8\xA7\xD8\xB1\xD8\xA7\xD9\x86";  // باران

class WordsTest : public WebServerTest {
protected:
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = dataDir_ + "/" + name;
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and closed before the path reaches a reader. Binary mode keeps `\r\n` and the byte order
        // mark exactly as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    struct Run {
        int code;
        std::string out, err;
    };
    // Runs the command with both output streams captured. The capture covers the whole process, so
    // anything the in-process server prints meanwhile lands in `out` or `err` too. Both captures
    // must be fetched before the next call, because a stream can have only one capture at a time.
    Run Publish(const std::string& file, const std::string& version) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = RunPublishWords(file, version, dataDir_);
        Run run{code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
        return run;
    }
    HttpResult GetToken(const std::string& myVersion, const std::string& device = "device-1") {
        // The version goes into the query unescaped, so callers must pass text that is already fit
        // for a URL.
        return http_->Request("GET", "/api/global/v2/update/localDatabase/getToken?myVersion=" + myVersion,
                              "", {"deviceId: " + device});
    }
    HttpResult Version(const std::string& device = "device-1") {
        return http_->Request("GET", "/api/global/version/localDb", "", {"deviceId: " + device});
    }
    HttpResult Download(const std::string& token) {
        return http_->Request("GET", "/api/global/v2/update/localDatabase/dl/" + token, "",
                              {"deviceId: device-1"});
    }
};

TEST_F(WordsTest, NothingToDownloadBeforeAListIsPublished) {
    EXPECT_EQ(GetToken("0").status, 204);
    EXPECT_EQ(Version().status, 404);
}

TEST_F(WordsTest, PublishReadsAJsonArrayOrOneWordPerLine) {
    const auto fromJson = Publish(WriteFile("a.json", json{kAb, kNan, kAb}.dump()), "v1");
    EXPECT_EQ(fromJson.code, 0) << fromJson.err;
    // Three entries give two words, since the repeated one counts once.
    EXPECT_EQ(fromJson.out, "published word list version v1 with 2 words\n");
    // Covers a byte order mark, a CRLF ending, an empty line, spaces around a word and a last line
    // without a newline.
    const auto fromLines =
        Publish(WriteFile("b.txt", "\xEF\xBB\xBF" + kAb + "\r\n\n  " + kBaran + "  \n" + kNan), "v2");
    EXPECT_EQ(fromLines.code, 0) << fromLines.err;
    EXPECT_EQ(fromLines.out, "published word list version v2 with 3 words\n");

    const std::string token = GetToken("v1").Json()["token"];
    EXPECT_EQ(Version().Json()["version"], "v2");
    // The expected order is both that of the file and that of the UTF-8 bytes, so this does not
    // show which of the two the server keeps.
    EXPECT_EQ(Download(token).Json(), (json{kAb, kBaran, kNan}));
}

TEST_F(WordsTest, PublishRefusesBadInputWithOneLineAndNonZeroExit) {
    // Gives the "version taken" case something to collide with, and the last check a list that
    // must survive every refusal.
    ASSERT_EQ(Publish(WriteFile("ok.txt", kAb), "v1").code, 0);
    struct Case {
        const char* name;
        std::string file;
        std::string version;
    };
    // The files are written while this vector is built, so they all exist before the first run.
    // Version "0" is what a device with the built-in list reports, so a published list of that
    // name could not be told from it.
    const std::vector<Case> cases = {
        {"missing file", dataDir_ + "/no-such-file.txt", "v9"},
        {"broken JSON", WriteFile("bad.json", "[\"" + kAb + "\", "), "v9"},
        {"number in array", WriteFile("num.json", "[\"" + kAb + "\", 5]"), "v9"},
        {"empty file", WriteFile("empty.txt", "\n\n"), "v9"},
        {"two words on a line", WriteFile("two.txt", kAb + " " + kNan), "v9"},
        {"version taken", WriteFile("again.txt", kNan), "v1"},
        {"version 0", WriteFile("zero.txt", kNan), "0"},
        {"version with slash", WriteFile("slash.txt", kNan), "../v"},
    };
    for (const auto& c : cases) {
        const auto run = Publish(c.file, c.version);
        EXPECT_NE(run.code, 0) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    }
    EXPECT_EQ(Version().Json()["version"], "v1");
}

TEST_F(WordsTest, ADownloadTokenWorksOnceForTheVersionItWasIssuedFor) {
    ASSERT_EQ(Publish(WriteFile("v1.json", json{kAb, kNan}.dump()), "v1").code, 0);
    EXPECT_EQ(GetToken("v1").status, 204);  // already current

    const auto issued = GetToken("0");
    ASSERT_EQ(issued.status, 200);
    const std::string token = issued.Json()["token"];
    EXPECT_EQ(token.size(), 64u);

    // A newer list appears between the token and the version request: this device is still told the
    // version of the list its token downloads, others the newest.
    ASSERT_EQ(Publish(WriteFile("v2.json", json{kAb, kNan, kBaran}.dump()), "v2").code, 0);
    EXPECT_EQ(Version("device-1").Json()["version"], "v1");
    EXPECT_EQ(Version("device-2").Json()["version"], "v2");

    const auto list = Download(token);
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.Json(), (json{kAb, kNan}));
    EXPECT_EQ(Download(token).status, 404);  // spent
    // With its token spent, the device is no longer held to v1 and hears of the newest list.
    EXPECT_EQ(Version("device-1").Json()["version"], "v2");

    // The first guess is as long as an issued token, so its length alone does not give it away.
    // The encoded slashes keep the third within one path segment.
    for (const std::string& bad : {std::string(64, '0'), std::string("abc"),
                                   std::string("..%2f..%2fserver.json"), std::string("%27%20OR%201%3D1")})
        EXPECT_EQ(Download(bad).status, 404) << bad;
}

class ShortTokenTest : public WordsTest {
protected:
    // The lifetime has to be set here because the settings are merged before the server first
    // starts.
    json ExtraConfig() const override { return {{"downloadTokenSeconds", 1}}; }
};

TEST_F(ShortTokenTest, AnExpiredTokenDownloadsNothing) {
    ASSERT_EQ(Publish(WriteFile("v1.json", json{kAb}.dump()), "v1").code, 0);
    const std::string token = GetToken("0").Json()["token"];
    // 100 ms beyond the one-second lifetime.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Download(token).status, 404);
}

TEST_F(WordsTest, SuggestionsAreStoredOncePerPlayerAndNotForKnownWords) {
    ASSERT_EQ(Publish(WriteFile("v1.json", json{kAb}.dump()), "v1").code, 0);
    const std::string a = NewPlayer("suggester_a"), b = NewPlayer("suggester_b");
    auto suggest = [&](const std::string& token, const json& word) {
        // The inner braces make a name and value pair, so this is an object; `json{kAb}` above is
        // an array of one.
        return Call("POST", "/api/Words/suggest", token, json{{"word", word}});
    };
    EXPECT_EQ(suggest(a, kBaran).status, 200);
    EXPECT_EQ(suggest(a, " " + kBaran + " ").status, 409);  // same word once trimmed
    EXPECT_EQ(suggest(b, kBaran).status, 200);
    EXPECT_EQ(suggest(a, kAb).status, 409);  // already in the list
    EXPECT_EQ(suggest(a, "").status, 400);
    EXPECT_EQ(suggest(a, kAb + " " + kNan).status, 400);
    EXPECT_EQ(suggest(a, 42).status, 400);
    EXPECT_EQ(suggest(a, std::string(65, 'x')).status, 400);
    BrenvoServer::Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
    // One from each player: the trimmed repeat that got 409 added nothing.
    EXPECT_EQ(storage.words.SuggestionCount(kBaran), 2);
    EXPECT_EQ(storage.words.SuggestionCount(kAb), 0);
}

TEST_F(WordsTest, MissingWordReportsAreCountedAndABadEntrySpoilsTheWholeReport) {
    ASSERT_EQ(Publish(WriteFile("v1.json", json{kAb}.dump()), "v1").code, 0);
    const std::string token = NewPlayer("reporter");
    auto report = [&](const json& words) {
        return Call("POST", "/api/Words/notExists/Add", token, json{{"words", words}});
    };
    EXPECT_EQ(report(json{kNan, kBaran, kNan}).status, 200);
    EXPECT_EQ(report(json{kNan}).status, 200);
    EXPECT_EQ(report(json{kAb, kNan}).status, 200);  // a word of the current list is answered, not kept
    EXPECT_EQ(report(json::array()).status, 200);
    // The good word comes first, so a report stored entry by entry would show up in the count of
    // `kBaran` below.
    EXPECT_EQ(report(json{kBaran, 7}).status, 400);
    EXPECT_EQ(report(json{kBaran, ""}).status, 400);
    EXPECT_EQ(report(kNan).status, 400);
    // Parentheses turn the vector into one array of 501 entries; each is a valid known word, so
    // only the number can be refused.
    EXPECT_EQ(report(json(std::vector<std::string>(501, kAb))).status, 400);
    BrenvoServer::Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
    // One for each of the three accepted reports naming it; counting the repeat within the first
    // would give 4.
    EXPECT_EQ(storage.words.MissingWordReports(kNan), 3);
    EXPECT_EQ(storage.words.MissingWordReports(kBaran), 1);
    EXPECT_EQ(storage.words.MissingWordReports(kAb), 0);
}

}  // namespace
}  // namespace BrenvoTest
