// Micro-service calls against functions registered on the real server, and the reflective form's handlers.
#include <nlohmann/json.hpp>

#include "RtcFixture.h"
#include "rtc/BrenvoMicroServiceFunction.h"
#include "rtc/Errors.h"
#include "server/realtime/MicroService.h"
#include "server/realtime/Packet.h"

namespace RtcTest {
namespace {

using BrenvoRtc::Enums::ApiResponseCode;
using BrenvoRTC::Models::JsonValue;
using BrenvoRTC::Models::PacketModel;

// Registers functions on a hosted server and calls them through CallFunction and
// CallFunctionAsReflection. The server-side lambdas note their parameters in the fixture's
// received list, while client-side handlers write to the static Calls::seen, so each side of a
// call can be checked separately. CallFunction returns a delivery code plus an optional record;
// the reflective form passes that record to a registered handler and returns just a code. Client
// handlers sit in the shared default registry, so a test must keep their handles for the
// destructor to unregister.
enum class Kind : int32_t { BattleRoyal = 0, Classic = 1 };

// The record is static because the registry is given member function pointers and no object, so a
// test has no handler instance to look into.
struct Calls {
    static inline std::vector<std::string> seen;
};

// Covers the two handler signatures, success alone or success with the result, and a handler that
// throws.
struct FirstHandlers {
    void Joined(bool success) { Calls::seen.push_back(std::string("first:") + (success ? "ok" : "no")); }
    void Answer(bool success, const JsonValue& result) {
        Calls::seen.push_back(std::string("answer:") + (success ? "ok:" : "no:") + result.Dump());
    }
    void Broken(bool) { throw std::runtime_error("handler broke"); }
};
// Shares the method name Joined with FirstHandlers, so a lookup has to tell the classes apart.
struct SecondHandlers {
    void Joined(bool) { Calls::seen.push_back("second"); }
};

class MicroServiceTest : public RtcFixture {
protected:
    MicroServiceTest() {
        auto& registry = server.Realtime().MicroServices();
        // The fourth argument names the parameter that must carry the id of a live connection. The
        // two functions below pass an empty name and are called without any id.
        registry.Register(
            "test", "echo", "echo", "netId", [this](const BrenvoServer::MicroServiceCall& call) {
                received.push_back(call.params);
                // The same parameters go out twice, as a packet over the caller's stream and as
                // the result in the HTTP answer.
                call.services.Push(call.caller,
                                   BrenvoServer::Packet(BrenvoServer::Packet::ServerId, 1000, call.params));
                return BrenvoServer::MicroServiceCallResult{true, call.params};
            });
        registry.Register("test", "echo", "open", "", [this](const BrenvoServer::MicroServiceCall& call) {
            received.push_back(call.params);
            return BrenvoServer::MicroServiceCallResult{true, call.params};
        });
        registry.Register("test", "echo", "refuse", "",
                          [](const BrenvoServer::MicroServiceCall&) -> BrenvoServer::MicroServiceCallResult {
                              // The function refuses by throwing, which the server turns into an
                              // answer with the code Failed.
                              throw BrenvoServer::MicroServiceError(BrenvoServer::ApiResponseCode::Failed,
                                                                    "not now");
                          });
        // The static list outlives each test, so entries from an earlier one would break the exact
        // comparisons.
        Calls::seen.clear();
    }
    // The default registry outlives the fixture. A handler left behind could answer for the same
    // function name in a later test.
    ~MicroServiceTest() override {
        for (const auto handle : handles)
            BrenvoRtc::MicroServiceFunctionRegistry::Default().Unregister(handle);
    }

    HostedServer server;
    std::vector<nlohmann::json> received;
    std::vector<BrenvoRtc::MicroServiceFunctionRegistry::Handle> handles;
};

TEST_F(MicroServiceTest, RoundTripCarriesTheArgumentsAndThePushedPacket) {
    auto& connection = ConnectionTo(server);
    std::vector<PacketModel> packets;
    // Added before connecting, so the single packet expected below also shows that the id packet
    // does not reach this listener.
    connection.OnGetPacket.AddListener([&](const PacketModel& packet) { packets.push_back(packet); });
    ASSERT_TRUE(ConnectWithId(connection));

    // The netId has to be this connection's own id, since "echo" checks its caller and pushes the
    // packet to it.
    const auto [code, result] = Await(connection.CallFunction(
        "echo", JsonValue::Object({{"netId", *connection.Id()}, {"type", Kind::Classic}, {"word", "سلام"}}),
        "test", "echo"));
    EXPECT_EQ(code, ApiResponseCode::Success);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Success);
    // The enumeration travels as its number, so Classic comes back as 1.
    EXPECT_EQ(result->Result.Member("type")->AsInt32(), 1);
    EXPECT_EQ(result->Result.Member("word")->AsString(), "سلام");
    // The packet comes over the stream and may be read later than the HTTP answer.
    ASSERT_TRUE(Pump([&] { return packets.size() == 1; }));
    EXPECT_EQ(packets[0].Issue, 1000);
    EXPECT_EQ(packets[0].Id, "server");
    EXPECT_EQ(packets[0].Content.Member("netId")->AsString(), *connection.Id());

    // No arguments: an empty list, which the function sees as no parameters.
    const auto [openCode, openResult] = Await(connection.CallFunction("open", JsonValue(), "test", "echo"));
    EXPECT_EQ(openCode, ApiResponseCode::Success);
    // One entry is from "echo" and one from "open"; the check guards the access to received[1].
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[1].empty());
}

TEST_F(MicroServiceTest, RefusalsAndMissingFunctionsAreCodesNotErrors) {
    // The stream is never opened in this test: calling a function needs neither a connection nor
    // an id.
    auto& connection = ConnectionTo(server);
    const auto [missingCode, missingResult] =
        Await(connection.CallFunction("nothing", JsonValue(), "test", "echo"));
    EXPECT_EQ(missingCode, ApiResponseCode::MicroServiceFunctionNotFound);
    // Without a record there is nothing to dereference, so callers must test the optional before
    // reading Success.
    EXPECT_FALSE(missingResult);
    const auto [serviceCode, serviceResult] =
        Await(connection.CallFunction("echo", JsonValue(), "nowhere", "echo"));
    EXPECT_EQ(serviceCode, ApiResponseCode::MicroServiceFunctionNotFound);

    // The server answers 200 with the code Failed and a record: a delivered call whose function said no.
    const auto [refusedCode, refusedResult] =
        Await(connection.CallFunction("refuse", JsonValue(), "test", "echo"));
    EXPECT_EQ(refusedCode, ApiResponseCode::Success);
    ASSERT_TRUE(refusedResult);
    EXPECT_FALSE(refusedResult->Success);

    // The caller check of "echo" refuses an id that is not a live connection.
    const auto [strangerCode, strangerResult] =
        Await(connection.CallFunction("echo", JsonValue::Object({{"netId", "zzzzz"}}), "test", "echo"));
    EXPECT_EQ(strangerCode, ApiResponseCode::Success);
    EXPECT_FALSE(strangerResult->Success);

    // Arguments that are not an object fail before anything is sent.
    EXPECT_THROW(Await(connection.CallFunction("open", JsonValue("bare"), "test", "echo")),
                 std::invalid_argument);
    // The stranger's call was stopped before the body of "echo" ran, and the bare argument never
    // reached "open", so neither was recorded.
    EXPECT_EQ(received.size(), 0u);
}

TEST_F(MicroServiceTest, ReflectiveFormCallsTheFirstHandlerWithTheCallsName) {
    auto& registry = BrenvoRtc::MicroServiceFunctionRegistry::Default();
    // Marked without a function name: found by its own name. The mark's service and module do not count.
    handles.push_back(registry.Register<FirstHandlers>({"", "elsewhere", "other"}, "FirstHandlers", "open",
                                                       &FirstHandlers::Joined));
    // This is marked "open" as well but registered second, so it must not run when "open" is
    // called.
    handles.push_back(
        registry.Register<SecondHandlers>({"open"}, "SecondHandlers", "Joined", &SecondHandlers::Joined));
    handles.push_back(
        registry.Register<FirstHandlers>({"refuse"}, "FirstHandlers", "Answer", &FirstHandlers::Answer));
    // Differs from "open" only in case, so it would be mixed up with the first handler if names
    // were matched loosely.
    handles.push_back(
        registry.Register<FirstHandlers>({"Open"}, "FirstHandlers", "Broken", &FirstHandlers::Broken));

    auto& connection = ConnectionTo(server);
    EXPECT_EQ(Await(connection.CallFunctionAsReflection("open", JsonValue(), "test", "echo")),
              ApiResponseCode::Success);
    // A single entry proves that the earlier registration wins and that the call stops after one
    // handler.
    EXPECT_EQ(Calls::seen, std::vector<std::string>{"first:ok"});
    EXPECT_EQ(Await(connection.CallFunctionAsReflection("refuse", JsonValue(), "test", "echo")),
              ApiResponseCode::Success);
    // A refusal still reaches its handler, with success false and a null result that Dump writes
    // as "null".
    EXPECT_EQ(Calls::seen.back(), "answer:no:null");

    // A call that brought no record hands its code back without looking for a handler.
    EXPECT_EQ(Await(connection.CallFunctionAsReflection("nothing", JsonValue(), "test", "echo")),
              ApiResponseCode::MicroServiceFunctionNotFound);
    // A delivered call with no handler of that exact name.
    server.Realtime().MicroServices().Register("test", "echo", "unhandled", "",
                                               [](const BrenvoServer::MicroServiceCall&) {
                                                   return BrenvoServer::MicroServiceCallResult{true, nullptr};
                                               });
    EXPECT_EQ(Await(connection.CallFunctionAsReflection("unhandled", JsonValue(), "test", "echo")),
              ApiResponseCode::MicroServiceFunctionDosntDeclare);
    // Still the two entries from "open" and "refuse": neither the missing function nor the
    // unhandled one ran a handler.
    EXPECT_EQ(Calls::seen.size(), 2u);

    // The server needs its own "Open" so that the call is delivered and gets as far as the
    // throwing handler.
    server.Realtime().MicroServices().Register("test", "echo", "Open", "",
                                               [](const BrenvoServer::MicroServiceCall&) {
                                                   return BrenvoServer::MicroServiceCallResult{true, nullptr};
                                               });
    // The handler's exception passes through the task to the caller and is not turned into a code.
    EXPECT_THROW(Await(connection.CallFunctionAsReflection("Open", JsonValue(), "test", "echo")),
                 std::runtime_error);

    // The lookup goes by class and method name, not by the name in the mark, and gives nothing for
    // a method that was never registered.
    EXPECT_EQ(registry.MarkOf("SecondHandlers", "Joined")->FunctionName, "open");
    EXPECT_FALSE(registry.MarkOf("SecondHandlers", "Nothing"));
}

}  // namespace
}  // namespace RtcTest
