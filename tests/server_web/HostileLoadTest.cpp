// What keeps the web service answering when someone tries to wear it down: caps on connections (in
// total and per address, refused at once), a header deadline and a short keep-alive, a bounded lane for
// password hashing, throttled login guessing, per-account limits on reports and word lists, a bound on
// the meta bytes of one account, and tokens that stop working once they expire.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "TestServer.h"
#include "WebServerFixture.h"
#include "server/storage/Database.h"
#include "server/storage/Storage.h"

namespace BrenvoTest {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A plain socket to the service from a chosen loopback address.
class RawClient {
public:
    RawClient(uint16_t port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~RawClient() { ::close(fd_); }
    int Fd() const { return fd_; }

    // A refused connection may already be closed when the request is written. MSG_NOSIGNAL keeps
    // that from raising SIGPIPE and ending the test process, and the result is dropped because the
    // tests judge only what they read back.
    void Send(const std::string& bytes) { (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads until the server closes the connection or `limit` passes; true when it closed.
    bool ReadUntilClosed(std::chrono::milliseconds limit = 5000ms) {
        // The deadline is fixed once, so a server that trickles bytes cannot stretch the wait
        // beyond the limit.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            // A timeout (0) and a poll error (-1) both count as "not closed".
            if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
            char data[4096];
            const ssize_t n = ::recv(fd_, data, sizeof data, 0);
            // Zero is an orderly close. A negative result, such as a reset when the server closes
            // with request bytes still unread, counts as closed too.
            if (n <= 0) return true;
            received.append(data, static_cast<size_t>(n));
        }
    }
    bool connected_ = false;
    // Grows across calls and keeps what arrived even when the wait ran out.
    std::string received;

private:
    int fd_ = -1;
};

// Without "Connection: close" an HTTP/1.1 server keeps the connection open after answering, and
// ReadUntilClosed would return only once the idle timeout cut it.
std::string Get(const std::string& path, bool keepAlive = false) {
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
}

// The caps, with deadlines far beyond the test: on a busy machine a short header deadline would free the
// silent connections' places before the test has filled the listener.
class ConnectionLimits : public WebServerTest {
protected:
    json ExtraConfig() const override {
        return {{"maxWebConnections", 4},
                {"maxWebConnectionsPerAddress", 2},
                {"httpHeaderTimeoutMs", 600000},
                {"httpIdleTimeoutMs", 600000}};
    }
    uint16_t Port() const { return host_->WebPort(); }
};

class ConnectionDeadlines : public ConnectionLimits {
protected:
    json ExtraConfig() const override {
        return {{"maxWebConnections", 4},
                {"maxWebConnectionsPerAddress", 2},
                {"httpHeaderTimeoutMs", 1500},
                {"httpIdleTimeoutMs", 1500}};
    }
};

TEST_F(ConnectionLimits, PastTheCapsANewConnectionIsAnswered503AtOnceAndOthersAreServed) {
    RawClient idle1(Port()), idle2(Port());
    // The address holds its two places: a third connection gets 503 without waiting for anything.
    RawClient third(Port());
    third.Send(Get("/api/global/version"));
    EXPECT_TRUE(third.ReadUntilClosed(2000ms));
    EXPECT_EQ(third.received.rfind("HTTP/1.1 503", 0), 0u) << third.received;

    RawClient other(Port(), "127.0.0.2");
    other.Send(Get("/api/global/version"));
    EXPECT_TRUE(other.ReadUntilClosed());
    EXPECT_EQ(other.received.rfind("HTTP/1.1 200", 0), 0u) << other.received;

    RawClient a(Port(), "127.0.0.3"), b(Port(), "127.0.0.3");
    // At the total, a newcomer takes the place of the connection that has waited longest for its bytes.
    RawClient overTotal(Port(), "127.0.0.4");
    overTotal.Send(Get("/api/global/version"));
    EXPECT_TRUE(overTotal.ReadUntilClosed());
    EXPECT_EQ(overTotal.received.rfind("HTTP/1.1 200", 0), 0u) << overTotal.received;
    EXPECT_TRUE(idle1.ReadUntilClosed(1000ms)) << "the oldest silent connection gave its place";
    EXPECT_TRUE(idle1.received.empty());
}

class SlowAttack : public WebServerTest {
protected:
    json ExtraConfig() const override {
        return {{"maxWebConnections", 16},
                {"maxWebConnectionsPerAddress", 4},
                {"httpHeaderTimeoutMs", 1000},
                {"httpIdleTimeoutMs", 1000}};
    }
};

// Eight addresses keep four connections each open (twice the total), each sending a body or its headers
// a few bytes a second and reconnecting whenever the server cuts it.
TEST_F(SlowAttack, AnotherAddressIsServedWhileSlowClientsFillTheCaps) {
    std::atomic<bool> stop{false};
    std::atomic<int> cuts{0};
    std::thread attacker([&] {
        struct Slot {
            std::unique_ptr<RawClient> client;
            std::string from;
            bool body = false;
        };
        std::vector<Slot> slots;
        for (int a = 0; a < 8; ++a)
            for (int k = 0; k < 4; ++k)
                slots.push_back({nullptr, "127.0.1." + std::to_string(a + 1), k % 2 == 0});
        while (!stop) {
            for (auto& slot : slots) {
                if (slot.client) {
                    pollfd p{slot.client->Fd(), POLLIN, 0};
                    if (::poll(&p, 1, 0) == 1) {
                        slot.client.reset();  // cut (or refused): come back at once
                        ++cuts;
                    }
                }
                if (!slot.client) {
                    slot.client = std::make_unique<RawClient>(host_->WebPort(), slot.from.c_str());
                    slot.client->Send(slot.body ? "POST /api/Users/report HTTP/1.1\r\nHost: x\r\n"
                                                  "Content-Length: 100000\r\n\r\n"
                                                : "GET /api/global/version HTTP/1.1\r\n");
                } else {
                    slot.client->Send(slot.body ? "x" : "X-A: b\r\n");
                }
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    std::this_thread::sleep_for(300ms);  // the caps are full
    TestHttp other(host_->WebUrl(), "127.0.0.200");
    int answered = 0;
    constexpr int kRequests = 50;
    for (int i = 0; i < kRequests; ++i)
        answered += other.Request("GET", "/api/global/version", "", {"Connection: close"}).status == 200;
    stop = true;
    attacker.join();
    EXPECT_GE(answered, kRequests * 9 / 10);
    EXPECT_GT(cuts.load(), 0) << "the slow connections were cut";
}

TEST_F(ConnectionDeadlines, SlowHeadersAndIdleKeepAliveConnectionsAreCut) {
    RawClient slow(Port());
    slow.Send("GET /api/global/version HTTP/1.1\r\nHost: x\r\n");  // the rest never comes
    RawClient silent(Port(), "127.0.0.2");
    RawClient kept(Port(), "127.0.0.3");
    kept.Send(Get("/api/global/version", true));
    for (RawClient* c : {&slow, &silent, &kept}) EXPECT_TRUE(c->ReadUntilClosed(10000ms));
    EXPECT_TRUE(slow.received.empty());
    EXPECT_EQ(kept.received.rfind("HTTP/1.1 200", 0), 0u) << "answered, then closed once idle";
    // Their places are free again.
    RawClient next(Port());
    next.Send(Get("/api/global/version"));
    EXPECT_TRUE(next.ReadUntilClosed());
    EXPECT_EQ(next.received.rfind("HTTP/1.1 200", 0), 0u);
}

// The account limit is lower than the address limit, so the test can reach the first while the
// address still has tries left.
class LoginGuessing : public WebServerTest {
protected:
    json ExtraConfig() const override {
        return {{"loginFreeFailuresPerAccount", 2}, {"loginFreeFailuresPerAddress", 4}};
    }
};

TEST_F(LoginGuessing, FailuresPerAccountAndPerAddressHoldFurtherTries) {
    for (const char* name : {"target", "second", "third"}) ASSERT_EQ(SignUp(SignUpBody(name)).status, 200);
    // After these two failures the account stands at its limit of two and the address at two of
    // four.
    EXPECT_EQ(Login("target", "wrong").status, 401);
    EXPECT_EQ(Login("target", "wrong").status, 401);
    // The account must wait now, even with the right password; the client reads the code as a failed login.
    const auto held = Login("target");
    EXPECT_EQ(held.status, 429);
    EXPECT_EQ(held.ResultCode(), 105);
    // The sums below also pin two rules: the held try above adds no failure for the address, or
    // "nobody" would already be held at four, and this success does not clear the address count,
    // or "third" would get in.
    EXPECT_EQ(Login("second").status, 200) << "other accounts are not held";

    // Failures against other names count for the address.
    EXPECT_EQ(Login("second", "wrong").status, 401);
    // An unknown name gets the same 401 as a wrong password, and it is the fourth failure of the
    // address.
    EXPECT_EQ(Login("nobody", "wrong").status, 401);
    EXPECT_EQ(Login("third").status, 429) << "the address has failed four times";

    // The raw socket comes from the address that is being held, and it lets the test search the
    // response headers as plain text.
    RawClient raw(host_->WebPort());
    const std::string body = R"({"UserName":"third","Password":")" + Md5Hex("password1") + R"("})";
    // Content-Length has to equal the byte count of the body; if it were larger, the server would
    // wait for bytes that never come.
    raw.Send(
        "POST /api/Users/Login HTTP/1.1\r\nHost: x\r\nConnection: close\r\ndeviceId: d\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_TRUE(raw.ReadUntilClosed());
    EXPECT_NE(raw.received.find("Retry-After: "), std::string::npos) << raw.received;
}

// With one thread and no queue, a login that arrives while another is being hashed has nowhere to
// wait. The high iteration count makes each hash slow enough for the eight logins to overlap.
class LoginFlood : public WebServerTest {
protected:
    json ExtraConfig() const override {
        return {{"loginHashThreads", 1}, {"loginQueueLimit", 0}, {"passwordHashIterations", 400000}};
    }
};

TEST_F(LoginFlood, AFullHashingLaneAnswers503WhileOtherRoutesAreServed) {
    std::vector<std::future<long>> logins;
    for (int i = 0; i < 8; ++i)
        logins.push_back(std::async(std::launch::async, [this, i] {
            // Each login has its own connection and its own name, so none waits behind another on
            // the client side and no account gathers several failures. The names do not exist, so
            // a login that gets through ends in 401.
            TestHttp http(host_->WebUrl());
            const json body{{"UserName", "nobody" + std::to_string(i)}, {"Password", Md5Hex("x")}};
            return http.Request("POST", "/api/Users/Login", body.dump(), {"deviceId: d"}).status;
        }));
    // The shared pool is not behind the hashing.
    TestHttp other(host_->WebUrl());
    // Asked while the logins are under way: a route that needs no hashing must not wait for them.
    EXPECT_EQ(other.Get("/api/global/version").status, 200);
    int busy = 0, refused = 0;
    for (auto& login : logins) {
        const long status = login.get();
        busy += status == 503;
        refused += status == 401;
    }
    EXPECT_GE(busy, 1) << "one hashing thread and no queue cannot take eight logins at once";
    EXPECT_GE(refused, 1);
    // Any other status, such as a 429 from the login throttle, would leave the sum short of eight.
    EXPECT_EQ(busy + refused, 8);
}

class AccountQuotas : public WebServerTest {
protected:
    json ExtraConfig() const override {
        return {{"reportsPerHour", 2},
                {"wordSuggestionsPerHour", 2},
                {"missingWordReportsPerHour", 2},
                {"maxMetaBytesPerUser", 4096}};
    }
};

TEST_F(AccountQuotas, ReportsAndWordListsAreLimitedPerAccount) {
    const std::string token = NewPlayer("reporter");
    const std::string other = NewPlayer("neighbour");
    const int64_t target = MyId(NewPlayer("target"));
    // Each body is built from the request number, so the words differ every time and a 429 cannot
    // come from repeating one. Reports ignore the number, since the same report may be sent again.
    const struct {
        const char* name;
        std::string path;
        std::function<json(int)> body;
    } cases[] = {
        {"reports", "/api/Users/report",
         [&](int) {
             return json{{"UserId", target}, {"Description", "rude"}};
         }},
        {"suggestions", "/api/Words/suggest",
         [](int i) {
             return json{{"word", "واژه" + std::to_string(i)}};
         }},
        {"missing words", "/api/Words/notExists/Add",
         [](int i) {
             return json{{"words", {"کلمه" + std::to_string(i)}}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call("POST", c.path, token, c.body(1)).status, 200);
        EXPECT_EQ(Call("POST", c.path, token, c.body(2)).status, 200);
        EXPECT_EQ(Call("POST", c.path, token, c.body(3)).status, 429);
        EXPECT_EQ(Call("POST", c.path, other, c.body(4)).status, 200) << "another account has its own quota";
    }
}

// Each value fits the 4096 bytes alone, but two of 3000 make 6000. Editing a key that does not
// exist creates it, so that path must keep the same bound as CreateMeta.
TEST_F(AccountQuotas, TheMetaBytesOfOneAccountAreBounded) {
    const std::string token = NewPlayer("hoarder");
    const std::string big(3000, 'x');
    EXPECT_EQ(Call("POST", "/api/Users/CreateMeta", token, json{{"metaKey", "a"}, {"value", big}}).status,
              200);
    EXPECT_EQ(Call("POST", "/api/Users/CreateMeta", token, json{{"metaKey", "b"}, {"value", big}}).status,
              400);
    EXPECT_EQ(Call("PUT", "/api/Users/editMetaValue", token, json{{"key", "b"}, {"newVal", big}}).status,
              400);
    // The 3001 new bytes take the place of the old 3000. Counting both would give 6001 and refuse
    // the edit.
    EXPECT_EQ(
        Call("PUT", "/api/Users/editMetaValue", token, json{{"key", "a"}, {"newVal", big + "y"}}).status, 200)
        << "a value replaced counts once";
    // 3001 and 5 bytes fit together, so the key refused twice above can now be created.
    EXPECT_EQ(Call("PUT", "/api/Users/editMetaValue", token, json{{"key", "b"}, {"newVal", "small"}}).status,
              200);
    const auto info = Call("GET", "/api/Users/Info?includeMeta=true", token).Json();
    EXPECT_EQ(info["Meta"]["a"], big + "y");
    EXPECT_EQ(info["Meta"]["b"], "small");
}

class TokenExpiry : public WebServerTest {};

TEST_F(TokenExpiry, AnExpiredTokenOpensNoRoute) {
    const std::string token = NewPlayer("sleeper");
    ASSERT_EQ(Call("GET", "/api/Users/myId", token).status, 200);
    {
        // A second connection to the running service's database. The update has no WHERE clause,
        // so every session gets an expiry time long past, and the block closes the connection
        // before the routes are asked.
        BrenvoServer::Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
        storage.db.Exec("UPDATE sessions SET expires_at = 1");
    }
    for (const char* path : {"/api/Users/myId", "/api/Users/Info", "/api/Users/winAndLoseCount"}) {
        const auto answer = Call("GET", path, token);
        EXPECT_EQ(answer.status, 401) << path;
        EXPECT_EQ(answer.ResultCode(), 305) << path;
    }
    EXPECT_EQ(Call("PUT", "/api/Users/VerifyLogin", token).status, 401)
        << "an expired token cannot be renewed";
}

// U+202E, U+2066 and U+2069 change the direction in which the text around them is shown, so a name
// could be made to look like another. They are removed and the sign-up still succeeds.
TEST_F(TokenExpiry, DisplayNamesLoseTheirBidiControls) {
    auto body = SignUpBody("mirror");
    body["DisplayName"] = "\u202Eabc\u2066def\u2069";
    ASSERT_EQ(SignUp(body).status, 200);
    const auto login = Login("mirror");
    const auto info = Call("GET", "/api/Users/Info", login.Json().value("token", "")).Json();
    EXPECT_EQ(info["DisplayName"], "abcdef");
}

}  // namespace
}  // namespace BrenvoTest
