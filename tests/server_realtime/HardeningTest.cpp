// What keeps the realtime server up under hostile load: caps on stream and HTTP connections (in total
// and per address, refused at once), a header deadline on the HTTP side, and a bound on client memory
// that is given back when a connection closes.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "RtcTestSupport.h"
#include "server/realtime/ClientMemory.h"
#include "server/realtime/JsonText.h"

namespace BrenvoServer::Testing {
namespace {

// Packets written as text must carry the same bytes the JSON library writes, whatever a word or a
// configured text holds.
TEST(JsonText, StringsAreWrittenAsTheJsonLibraryWritesThem) {
    // The first six are valid UTF-8 and cover escapes and control characters. The last four are
    // not: a byte that never occurs, a lead byte with nothing after it, an encoded surrogate and
    // an overlong form. The text with a zero byte needs its length of 6 spelled out, or the string
    // would end at "nul".
    const std::string cases[] = {
        "",
        "کتاب",
        "a\"b\\c",
        "line\nfeed\ttab\rret\bback\fform",
        std::string("nul\0in", 6),
        "\x01\x1f\x7f",
        "\xff bad",
        "cut \xd8",
        "\xed\xa0\x80 surrogate",
        "\xc0\xaf overlong",
    };
    for (const auto& text : cases) {
        std::string written;
        AppendJsonString(written, text);
        EXPECT_EQ(written,
                  nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
            << text;
    }
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement, before
// the server can read it. The text is captured by value and does not depend on the caller's
// string.
HostedServer WithSettings(const std::string& json) {
    return HostedServer([json](ServerOptions& o) { std::ofstream(o.dataDir + "/server.json") << json; });
}

TEST(ConnectionCaps, StreamConnectionsPastTheCapsAreClosedBeforeTheirId) {
    auto server = WithSettings(R"({"maxRtcConnections": 3, "maxRtcConnectionsPerAddress": 2})");
    const uint16_t port = server.host->RtcPort();
    StreamProbe first(port), second(port);
    // Reading both ids first makes sure the two connections are admitted and counted before the
    // next one tries.
    ASSERT_FALSE(first.ReadId().empty());
    ASSERT_FALSE(second.ReadId().empty());

    // Only 2 of the 3 places in total are taken here, so it can only be the cap of 2 per address
    // that refuses this one.
    StreamProbe thirdFromHere(port);
    EXPECT_TRUE(thirdFromHere.WaitClosed()) << "the address is at its cap";
    EXPECT_TRUE(thirdFromHere.Id().empty());

    StreamProbe elsewhere(port, "127.0.0.2");
    EXPECT_FALSE(elsewhere.ReadId().empty()) << "another address still gets in";
    // This address holds no connection yet, but the total stands at 3, so here the other cap
    // refuses.
    StreamProbe overTotal(port, "127.0.0.3");
    EXPECT_TRUE(overTotal.WaitClosed()) << "the listener is at its total cap";

    // The HTTP side keeps answering, and a closed connection frees its place.
    EXPECT_EQ(Http("GET", server.Url("/client/count")).Body()["count"], 3);
    first.Close();
    // The server notices the close a little later, so new connections are tried until one is given
    // an id.
    EXPECT_TRUE(WaitFor([&] {
        StreamProbe again(port);
        return !again.ReadId(1000ms).empty();
    }));
}

TEST(ConnectionCaps, TheHttpSideRefusesPastItsCapAndCutsSlowHeaders) {
    auto server = WithSettings(R"({"maxRtcHttpConnectionsPerAddress": 2, "httpHeaderTimeoutMs": 1500})");
    const uint16_t port = server.host->RtcApiPort();
    // One of the two sends half a header and the other nothing at all, so the deadline is checked
    // for both kinds of idling.
    StreamProbe idle1(port), idle2(port);
    idle1.Write("GET /client/count HTTP/1.1\r\nHo");  // headers that never finish
    // Two idle connections hold the address's places: a third is answered 503 at once.
    EXPECT_TRUE(WaitFor([&] {
        StreamProbe third(port);
        third.StayFor(1000ms);
        // rfind with position 0 tests for a prefix. One try of 1000 ms fits within the 1500 ms
        // header deadline, after which the two places would be free again.
        return third.Buffered().rfind("HTTP/1.1 503", 0) == 0;
    }));
    // The cap is held per address, so a second address is served although the first is full.
    const auto fromElsewhere = Http("GET", server.Url("/client/count"), {}, "127.0.0.2");
    EXPECT_EQ(fromElsewhere.status, 200);
    // Both are cut once the header deadline passes, and the address is served again.
    EXPECT_TRUE(idle1.WaitClosed(5000ms));
    EXPECT_TRUE(idle2.WaitClosed(5000ms));
    EXPECT_TRUE(WaitFor([&] { return Http("GET", server.Url("/client/count")).status == 200; }));
}

// One connection may hold 1024 bytes and all of them together 4096, so four nearly full
// connections leave no room for a fifth.
TEST(ClientMemory, WritesPastTheBoundsAreRefusedAndClosingGivesTheBytesBack) {
    auto server = WithSettings(R"({"rtcMemoryBytesPerConnection": 1024, "rtcMemoryBytesTotal": 4096})");
    auto write = [&](const StreamProbe& who, const std::string& key, size_t size) {
        return Http("POST", server.Url("/client/addDataOnMemory"),
                    nlohmann::json{{"Id", who.Id()}, {"Key", key}, {"Value", std::string(size, 'v')}}.dump())
            .Code();
    };
    std::vector<std::unique_ptr<StreamProbe>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<StreamProbe>(server.host->RtcPort()));
        clients.back()->ReadId();
    }
    const StreamProbe& a = *clients[0];
    // Counting just the key and the quoted text, this takes 7 + 902 = 909 of the 1024 bytes. The
    // next write would add at least 906 more and is refused.
    EXPECT_EQ(write(a, "profile", 900), 1);
    EXPECT_EQ(write(a, "more", 900), 0) << "past the connection's bound";
    // The new text needs at least 959 bytes. Were the old 909 still counted, the sum would pass
    // 1024 and the write would fail.
    EXPECT_EQ(write(a, "profile", 950), 1) << "a value replaced counts once";
    EXPECT_EQ(write(a, "myId", 5), 1) << "small values still fit";
    for (int i = 1; i < 4; ++i) EXPECT_EQ(write(*clients[i], "profile", 950), 1);
    // This client holds nothing yet and is well within its own bound. The other four already hold
    // over 3800 bytes, and 959 more would pass 4096.
    EXPECT_EQ(write(*clients[4], "profile", 950), 0) << "past the server's total";
    // A refused write must leave no trace, and the replaced value must be the later one.
    const auto kept = Http("GET", server.Url("/client/readClientMemory?id=" + a.Id() + "&dataType=0"));
    EXPECT_EQ(kept.Body()["profile"], std::string(950, 'v'));
    EXPECT_FALSE(kept.Body().contains("more"));

    EXPECT_GT(server.Realtime().MemoryBytes(), 3800u);
    // Destroying the probes closes their connections. `a` refers to one of them, so it must not be
    // used from here on.
    clients.clear();
    EXPECT_TRUE(WaitFor([&] { return server.Realtime().MemoryBytes() == 0; }));
}

// Client memory is kept as the values' text: what is read back, whole or one key, and the text a
// channel answer copies, are what a parsed JSON object would give.
TEST(ClientMemory, KeptAsTextReadsBackAsTheParsedObjectWould) {
    struct Write {
        const char* key;
        const char* value;
    };
    // The lists include one with no writes, keys written out of order (b, a, c), and a key k whose
    // value first grows and then shrinks with another entry written in between.
    const std::vector<Write> writes[] = {
        {},
        {{"myId", "42"}},
        {{"b", "[{},{},{}]"}, {"a", R"({"x":[1,2.5,"s"],"y":null})"}, {"c", "true"}},
        {{"k", "1"}, {"k", R"("longer text replaces it")"}, {"j", "[]"}, {"k", "0"}},
        {{"\u0000nul", R"("\u0000")"}, {"کلید", R"("متن")"}, {"", "{}"}},
    };
    for (const auto& list : writes) {
        ClientMemory memory;
        nlohmann::json expected = nlohmann::json::object();
        size_t bytes = 0;
        for (const Write& w : list) {
            const std::string key =
                nlohmann::json::parse(std::string("\"") + w.key + "\"").get<std::string>();
            const nlohmann::json value = nlohmann::json::parse(w.value);
            const std::string text = ClientMemory::TextOf(value);
            // The old entry has to be looked up before Set replaces it. Its bytes come off first,
            // so a key written three times is counted once, at the size of its last value.
            if (const auto old = memory.Find(key)) bytes -= ClientMemory::EntryBytes(key, *old);
            memory.Set(key, text);
            bytes += ClientMemory::EntryBytes(key, text);
            expected[key] = value;
        }
        SCOPED_TRACE(expected.dump());
        EXPECT_EQ(memory.ToJson(), expected);
        EXPECT_EQ(memory.Count(), expected.size());
        EXPECT_EQ(memory.Bytes(), bytes) << "the budget counts exactly what the buffer holds";
        std::string text;
        memory.AppendJsonText(text);
        // The JSON library keeps object keys sorted, so a list written as b, a, c has to come out
        // as a, b, c.
        EXPECT_EQ(text, ClientMemory::TextOf(expected)) << "same text, same key order";
        for (const auto& [key, value] : expected.items()) {
            const auto found = memory.Find(key);
            ASSERT_TRUE(found.has_value()) << key;
            EXPECT_EQ(nlohmann::json::parse(*found), value);
        }
        EXPECT_FALSE(memory.Find("absent").has_value());
    }
}

// A connection's subscriptions are bounded by a setting, refused past it with Failed, counted in the
// memory total and given back on leaving and on close.
TEST(ClientMemory, SubscriptionsAreBoundedCountedAndGivenBack) {
    auto server = WithSettings(R"({"rtcChannelsPerConnection": 3, "rtcMemoryBytesTotal": 4096})");
    StreamProbe a(server.host->RtcPort()), b(server.host->RtcPort());
    a.ReadId();
    b.ReadId();
    auto subscribe = [&](const StreamProbe& who, const std::string& channel) {
        return Http("POST", server.Url("/client/subscribeChannel"),
                    nlohmann::json{{"Id", who.Id()}, {"ChannelName", channel}}.dump())
            .Code();
    };
    auto unsubscribe = [&](const StreamProbe& who, const std::string& channel) {
        return Http("DELETE",
                    server.Url("/client/unsubscribeChannel?id=" + who.Id() + "&channelName=" + channel))
            .Code();
    };
    for (const char* channel : {"one", "two", "three"}) EXPECT_EQ(subscribe(a, channel), 1) << channel;
    // The connection is already at its bound of 3, yet the answer is -101 and not 0: being in the
    // channel is reported ahead of the bound.
    EXPECT_EQ(subscribe(a, "two"), -101) << "already in it";
    EXPECT_EQ(subscribe(a, "four"), 0) << "past the connection's bound";
    EXPECT_EQ(subscribe(b, "four"), 1) << "another connection has its own";
    const size_t held = server.Realtime().MemoryBytes();
    // Three subscriptions of a and one of b make four, so at least 768 bytes must be held.
    EXPECT_GE(held, 4 * 192u) << "subscriptions are counted";
    EXPECT_EQ(unsubscribe(a, "two"), 1);
    EXPECT_LT(server.Realtime().MemoryBytes(), held);
    EXPECT_EQ(subscribe(a, "four"), 1) << "leaving frees a place";

    // The total is shared with memory values: once they nearly fill it, a subscription is refused as a
    // write past it would be.
    const size_t room = 4096 - server.Realtime().MemoryBytes();
    // The next line takes 117 from this unsigned number, which would wrap round to a huge size if
    // less room were left.
    ASSERT_GT(room, 200u);
    // Sized to leave about 100 bytes of the total, too few for one more subscription.
    const std::string profile(room - std::string("profile").size() - 8 - 2 - 100, 'v');
    EXPECT_EQ(Http("POST", server.Url("/client/addDataOnMemory"),
                   nlohmann::json{{"Id", b.Id()}, {"Key", "profile"}, {"Value", profile}}.dump())
                  .Code(),
              1);
    // b is in one channel out of the three allowed, so its own bound is not what refuses this.
    EXPECT_EQ(subscribe(b, "five"), 0) << "past the server's total";
    a.Close();
    b.Close();
    EXPECT_TRUE(WaitFor([&] { return server.Realtime().MemoryBytes() == 0; })) << "closing gives it back";
}

TEST(ChannelMembers, AnsweredOnlyToMembersAndRefusedPastTheAnswerLimit) {
    auto server = WithSettings(R"({"rtcChannelAnswerBytes": 4096})");
    const uint16_t port = server.host->RtcPort();
    // Each connection has an address of its own, because a request for the member list names no
    // connection and is judged by where it comes from.
    StreamProbe a(port, "127.0.0.3"), b(port, "127.0.0.4"), elsewhere(port, "127.0.0.5");
    a.ReadId();
    b.ReadId();
    elsewhere.ReadId();
    auto subscribe = [&](const StreamProbe& who, const std::string& from, const std::string& channel) {
        return Http("POST", server.Url("/client/subscribeChannel"),
                    nlohmann::json{{"Id", who.Id()}, {"ChannelName", channel}}.dump(), from)
            .Code();
    };
    auto write = [&](const StreamProbe& who, const std::string& from, size_t size) {
        return Http("POST", server.Url("/client/addDataOnMemory"),
                    nlohmann::json{{"Id", who.Id()}, {"Key", "profile"}, {"Value", std::string(size, 'v')}}
                        .dump(),
                    from)
            .Code();
    };
    auto members = [&](const std::string& from) {
        return Http("GET", server.Url("/client/getChannelMembers?channelName=room"), {}, from);
    };
    ASSERT_EQ(subscribe(a, "127.0.0.3", "room"), 1);
    ASSERT_EQ(subscribe(b, "127.0.0.4", "room"), 1);
    ASSERT_EQ(subscribe(elsewhere, "127.0.0.5", "hall"), 1);
    ASSERT_EQ(write(b, "127.0.0.4", 3000), 1);

    struct Case {
        const char* name;
        const char* from;
        int code;
    };
    // The last row has a live connection, but in "hall": being connected is not enough, the
    // address must have a member in this very channel.
    const Case cases[] = {
        {"a member's address", "127.0.0.3", 1},
        {"the other member's address", "127.0.0.4", 1},
        {"an address with no connection", "127.0.0.6", -3},
        {"a member of another channel", "127.0.0.5", -3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto answer = members(k.from);
        EXPECT_EQ(answer.Code(), k.code) << answer.text;
        if (k.code != 1) continue;
        ASSERT_EQ(answer.Body().size(), 2u);
        // Members are listed in the order they joined, so a is first and b, who holds the large
        // value, is second.
        EXPECT_EQ(answer.Body()[0]["Id"], a.Id());
        EXPECT_EQ(answer.Body()[1]["Memory"]["profile"], std::string(3000, 'v')) << "memory is kept";
    }

    // The members' memory together now passes the limit: refused, not sent.
    ASSERT_EQ(write(a, "127.0.0.3", 2000), 1);
    const auto big = members("127.0.0.3");
    EXPECT_EQ(big.Code(), 0) << big.text;
    // A short answer shows that no part of the members' memory was sent along with the refusal.
    EXPECT_LT(big.text.size(), 200u);
}

}  // namespace
}  // namespace BrenvoServer::Testing
