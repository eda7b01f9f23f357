// Requests that are malformed, of the wrong shape, too large or aimed at nothing: each gets a clear
// error answer, the server stays up, and nothing stored changes.

#include <utility>
// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <boost/asio.hpp>

#include "WebServerFixture.h"

namespace BrenvoTest {
namespace {

using nlohmann::json;

class BadInputTest : public WebServerTest {
protected:
    json ExtraConfig() const override { return {{"maxBodyBytes", 65536}}; }
};

struct BadCase {
    const char* name;
    std::string method;
    std::string path;
    std::string body;
    std::vector<std::string> headers;
    long status;
};

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(BadInputTest, EachBadRequestGetsAClearErrorAndChangesNothing) {
    const std::string token = NewPlayer("steady_player");
    ASSERT_EQ(Call("POST", "/api/Users/CreateMeta", token, json{{"metaKey", "PassedLevels"}, {"value", "[]"}})
                  .status,
              200);
    const auto before = Call("GET", "/api/Users/Info?includeMeta=True", token).body;

    const std::vector<BadCase> cases = {
        {"broken JSON", "POST", "/api/Users/CreateMeta", R"({"metaKey":"a","value":)", {}, 400},
        {"array body", "POST", "/api/Users/CreateMeta", R"(["metaKey","a"])", {}, 400},
        {"string body", "PUT", "/api/Users/editMetaValue", R"("key")", {}, 400},
        {"empty body", "PUT", "/api/Users/coin/change", "", {}, 400},
        {"key of wrong type", "POST", "/api/Users/CreateMeta", R"({"metaKey":5,"value":"a"})", {}, 400},
        {"value of wrong type",
         "PUT",
         "/api/Users/editMetaValue",
         R"({"key":"PassedLevels","newVal":["x"]})",
         {},
         400},
        {"value null", "PUT", "/api/Users/editMetaValue", R"({"key":"PassedLevels","newVal":null})", {}, 400},
        {"coins as text", "PUT", "/api/Users/coin/change", R"({"value":"100","reason":"r"})", {}, 400},
        {"coins as float", "PUT", "/api/Users/coin/change", R"({"value":1e3,"reason":"r"})", {}, 400},
        {"coins huge",
         "PUT",
         "/api/Users/coin/change",
         R"({"value":18446744073709551615,"reason":"r"})",
         {},
         400},
        {"deep nesting", "PUT", "/api/Users/coin/change", Nested(5000), {}, 400},
        {"deep inside an object",
         "POST",
         "/api/Users/report",
         R"({"UserId":1,"x":)" + Nested(100) + "}",
         {},
         400},
        {"invalid UTF-8", "PUT", "/api/Users/changeCurrentAvatar", "{\"avatarName\":\"\xC3\x28\"}", {}, 400},
        {"NUL in body",
         "PUT",
         "/api/Users/changeCurrentAvatar",
         std::string("{\"avatarName\":\"a\0b\"}", 20),
         {},
         400},
        {"control character",
         "PUT",
         "/api/Users/changeCurrentAvatar",
         R"({"avatarName":"a\u0001b"})",
         {},
         400},
        {"body over the cap",
         "PUT",
         "/api/Users/editMetaValue",
         json{{"key", "note"}, {"newVal", std::string(70000, 'x')}}.dump(),
         {},
         413},
        {"over the cap, expecting continue",
         "PUT",
         "/api/Users/editMetaValue",
         json{{"key", "note"}, {"newVal", std::string(200000, 'x')}}.dump(),
         {"Expect: 100-continue"},
         413},
        {"header over the cap", "GET", "/api/Users/Info", "", {"X-Filler: " + std::string(20000, 'h')}, 431},
        {"unknown path", "GET", "/api/Users/Everything", "", {}, 404},
        {"unknown root", "GET", "/", "", {}, 404},
        {"path traversal", "GET", "/../../etc/passwd", "", {}, 404},
        {"wrong method", "GET", "/api/Users/SignUp", "", {}, 405},
        {"made-up method", "BREW", "/api/Users/Info", "", {}, 405},
        {"malformed query", "GET", "/api/Users/Search/ByUserName?query=%zz", "", {}, 400},
        {"SQL in search",
         "GET",
         "/api/Users/Search/ByUserName?query=%27%3B%20DROP%20TABLE%20users%3B--",
         "",
         {},
         200},
        {"SQL in meta key", "GET", "/api/Users/GetMeta/x%27%20OR%20%271%27%3D%271", "", {}, 400},
        {"SQL in meta body key",
         "POST",
         "/api/Users/CreateMeta",
         R"({"metaKey":"k') OR 1=1--","value":"v"})",
         {},
         400},
        {"id not a number", "GET", "/api/Users/inMatch/opponentInfo/1%20OR%201=1", "", {}, 400},
        {"too many missing words",
         "POST",
         "/api/Words/notExists/Add",
         json{{"words", std::vector<std::string>(600, "w")}}.dump(),
         {},
         400},
    };
    for (const auto& c : cases) {
        const auto answer = Call(c.method, c.path, token, c.body, c.headers);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
        if (c.status >= 400) {
            const auto record = answer.Json();
            EXPECT_TRUE(record.is_object() && record.contains("ResultCode") && record.contains("Detail"))
                << c.name << ": " << answer.body;
        }
    }
    EXPECT_EQ(Call("GET", "/api/Users/Info?includeMeta=True", token).body, before);
    EXPECT_EQ(Login("steady_player").status, 200);
}

TEST_F(BadInputTest, ARequestThatIsNotHttpIsRefusedAndTheServerCarriesOn) {
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), host_->WebPort()});
    const std::string garbage = "THIS IS NOT HTTP\x01\x02\r\n\r\n";
    asio::write(socket, asio::buffer(garbage));
    std::string reply;
    boost::system::error_code ec;
    std::array<char, 4096> chunk;
    for (;;) {
        const size_t n = socket.read_some(asio::buffer(chunk), ec);
        if (ec) break;
        reply.append(chunk.data(), n);
    }
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << reply;
    EXPECT_EQ(http_->Get("/api/global/version").status, 200);
}

TEST_F(BadInputTest, AClientThatGoesSilentMidRequestDoesNotBlockOthers) {
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), host_->WebPort()});
    const std::string half =
        "PUT /api/Users/coin/change HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"va";
    asio::write(socket, asio::buffer(half));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(http_->Get("/api/global/version").status, 200);
}

}  // namespace
}  // namespace BrenvoTest
