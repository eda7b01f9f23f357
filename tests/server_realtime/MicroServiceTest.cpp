// Micro-service calls: the round trip with its packet push, functions that are not there, and handlers
// that refuse or fail.

#include <gtest/gtest.h>

#include "RtcTestSupport.h"
#include "server/realtime/MicroService.h"

namespace BrenvoServer::Testing {
namespace {

// Calls functions of the registered test module over HTTP and checks both answers a call can have:
// the HTTP reply and the packet pushed on the caller's stream. Call builds the request for most
// tests; some send hand-written JSON where the exact form matters. The last two tests also work on
// the server's registry and services directly, without HTTP. Each test has its own server, so what
// one registers or subscribes is not seen by another.
class MicroServices : public ::testing::Test {
protected:
    MicroServices() { RegisterTestModule(server.Realtime()); }

    // Takes the parameters as a plain object and turns each pair into an entry of the list the
    // route expects: {"count": 21} becomes [{"ParameterName": "count", "Value": 21}].
    HttpResult Call(const std::string& service, const std::string& module, const std::string& function,
                    const nlohmann::json& params) {
        // Starting from an explicit array makes an empty params object go out as []; a default
        // json value would go out as null.
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [name, value] : params.items())
            list.push_back({{"ParameterName", name}, {"Value", value}});
        return Http("POST", server.Url("/microServices/callFunction"),
                    nlohmann::json{{"MicroServiceName", service},
                                   {"ModuleName", module},
                                   {"FunctionName", function},
                                   {"Params", list}}
                        .dump());
    }

    HostedServer server;
};

TEST_F(MicroServices, CallAnswersAndPushesOnTheCallersStream) {
    StreamProbe client(server.host->RtcPort());
    const std::string id = client.ReadId();
    // Exactly what the game sends when it joins a queue.
    const std::string request =
        R"({"MicroServiceName":"test","ModuleName":"echo","FunctionName":"echo","Params":[{"ParameterName":"netId","Value":")" +
        id + R"("},{"ParameterName":"type","Value":1}]})";
    const auto result = Http("POST", server.Url("/microServices/callFunction"), request);
    EXPECT_EQ(result.status, 200);
    // Compared as text to fix the order of the fields. The number 1 must come back as a number,
    // not as "1".
    EXPECT_EQ(result.text, R"({"Code":1,"Body":{"Success":true,"Result":{"netId":")" + id +
                               R"(","type":1}},"CodeMessage":"Success"})");
    const auto pushed = client.ReadPacketText();
    ASSERT_TRUE(pushed);
    // The pushed Content is the same object as the Result in the reply, sent under the id "server"
    // and not under the caller's.
    EXPECT_EQ(*pushed, R"({"Id":"server","Channel":"echo","Issue":1000,"Content":{"netId":")" + id +
                           R"(","type":1}})");
}

TEST_F(MicroServices, EmptyOrAbsentParamsReachTheFunctionAsNoParameters) {
    // The three forms are an empty list, no field at all and an explicit null.
    for (const char* params : {R"(,"Params":[])", "", R"(,"Params":null)"}) {
        const auto result =
            Http("POST", server.Url("/microServices/callFunction"),
                 std::string(R"({"MicroServiceName":"test","ModuleName":"echo","FunctionName":"open")") +
                     params + "}");
        EXPECT_EQ(result.Code(), 1) << params;
        EXPECT_EQ(result.Body(), (nlohmann::json{{"Success", true}, {"Result", "no caller"}})) << params;
    }
}

TEST_F(MicroServices, MissingFunctionsAnswerWithAFailureStatus) {
    // An unknown service gives -200; once the service is found, an unknown module and an unknown
    // function both give -201.
    const struct {
        const char *service, *module, *function;
        int code;
    } cases[] = {
        {"nothing", "echo", "echo", -200}, {"test", "nothing", "echo", -201},
        {"test", "echo", "nothing", -201}, {"Test", "echo", "echo", -200},  // names are exact
        {"test", "echo", "Echo", -201},
    };
    for (const auto& c : cases) {
        const auto result = Call(c.service, c.module, c.function, nlohmann::json::object());
        EXPECT_EQ(result.status, 404) << c.service << "/" << c.module << "/" << c.function;
        EXPECT_EQ(result.Code(), c.code);
        // The body is null because no function ran; a function that refuses answers with an object
        // whose Success is false.
        EXPECT_TRUE(result.Body().is_null());
    }
}

TEST_F(MicroServices, HandlerRefusalsAndFaults) {
    // A handler that refuses keeps status 200 and passes on its own code, while one that crashes
    // gives 500, -4 and a null body. The text "21" is not converted to a number, so it is refused
    // just like a missing count.
    const struct {
        const char* function;
        nlohmann::json params;
        long status;
        int code;
        nlohmann::json body;
    } cases[] = {
        {"typed", {{"count", 21}}, 200, 1, {{"Success", true}, {"Result", 42}}},
        {"typed", {{"count", "21"}}, 200, -1, {{"Success", false}, {"Result", nullptr}}},
        {"typed", nlohmann::json::object(), 200, -1, {{"Success", false}, {"Result", nullptr}}},
        {"refuse", nlohmann::json::object(), 200, -102, {{"Success", false}, {"Result", nullptr}}},
        {"crash", nlohmann::json::object(), 500, -4, nullptr},
    };
    for (const auto& c : cases) {
        const auto result = Call("test", "echo", c.function, c.params);
        EXPECT_EQ(result.status, c.status) << c.function << " " << c.params;
        EXPECT_EQ(result.Code(), c.code) << c.function << " " << c.params;
        EXPECT_EQ(result.Body(), c.body) << c.function << " " << c.params;
    }
    EXPECT_EQ(Call("test", "echo", "typed", {{"count", 1}}).Code(), 1) << "still serving";
}

TEST_F(MicroServices, RegistryRefusesDuplicatesAndEmptyNames) {
    auto& registry = server.Realtime().MicroServices();
    // The handler is valid, so the first two refusals below come from the names alone: the fixture
    // has already registered test/echo/echo, and the second has an empty service name.
    const auto handler = [](const MicroServiceCall&) { return MicroServiceCallResult{true, nullptr}; };
    EXPECT_THROW(registry.Register("test", "echo", "echo", "", handler), std::invalid_argument);
    EXPECT_THROW(registry.Register("", "echo", "x", "", handler), std::invalid_argument);
    EXPECT_THROW(registry.Register("test", "echo", "x", "", nullptr), std::invalid_argument);
    // A module registered while the server runs is reachable at once.
    registry.Register("late", "module", "ping", "", handler);
    EXPECT_EQ(Call("late", "module", "ping", nlohmann::json::object()).Code(), 1);
}

TEST_F(MicroServices, ModuleCanManageChannelsAndHearCloses) {
    auto& services = server.Realtime().Services();
    // Shared with the listener, which outlives this test body.
    struct Heard {
        // The listener may run on a server thread while the test polls the list, so both sides
        // take this lock.
        std::mutex mutex;
        std::vector<std::string> closed;
    };
    const auto heard = std::make_shared<Heard>();
    services.AddCloseListener([heard](const std::string& id) {
        std::lock_guard lock(heard->mutex);
        heard->closed.push_back(id);
    });
    StreamProbe a(server.host->RtcPort()), b(server.host->RtcPort());
    const std::string ida = a.ReadId(), idb = b.ReadId();
    // These calls take only an id and a channel, so no peer address is checked, but the membership
    // rules are the same as over HTTP.
    EXPECT_EQ(services.Subscribe(ida, "match"), ApiResponseCode::Success);
    EXPECT_EQ(services.Subscribe(idb, "match"), ApiResponseCode::Success);
    EXPECT_EQ(services.Subscribe(idb, "match"), ApiResponseCode::ClientAlreadyInChannel);
    EXPECT_EQ(services.Subscribe("zzzzz", "match"), ApiResponseCode::ClientNotFound);
    EXPECT_EQ(services.ChannelMembers("match"), (std::vector<std::string>{ida, idb}));
    EXPECT_EQ((*a.ReadPacket())["Issue"], 3);

    // The last argument leaves a out, so of the two members only b is reached and the count
    // returned is 1.
    EXPECT_EQ(services.PushToChannel("match", Packet(Packet::ServerId, 1004, "turn", "match"), ida), 1u);
    EXPECT_EQ((*b.ReadPacket())["Content"], "turn");
    EXPECT_EQ(services.Unsubscribe(ida, "match"), ApiResponseCode::Success);
    EXPECT_EQ((*b.ReadPacket())["Issue"], 4);

    b.Close();
    // The lock is taken anew for each try and released in between, so the listener can get in to
    // add the id. Only b has closed, so exactly one entry is expected.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(heard->mutex);
        return heard->closed.size() == 1;
    }));
    // Declared after the probes, this lock is released before a closes at the end of the test, so
    // the listener can still run for that close.
    std::lock_guard lock(heard->mutex);
    EXPECT_EQ(heard->closed[0], idb);
}

}  // namespace
}  // namespace BrenvoServer::Testing
