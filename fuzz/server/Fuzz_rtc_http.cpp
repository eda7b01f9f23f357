// Arbitrary requests into the realtime server's HTTP side, over a hub with two live connections and a
// session directory that knows one token. Input: "METHOD TARGET\n", an optional "token: TOKEN\n", then
// the body; "@@@@@" and "&&&&&" stand for the two connections' ids. Every answer is the side's JSON
// record, and the client memory never exceeds its bounds.
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "FuzzSeeds.h"
#include "server/common/SessionDirectory.h"
#include "server/realtime/ClientHub.h"
#include "server/realtime/HttpApi.h"
#include "server/realtime/MicroService.h"

using namespace BrenvoServer;

// libFuzzer calls this once before the first input and lets it change the argument list, hence the
// pointers.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddSeedInputs(argc, argv, BRENVO_CORPUS_DIR);
    return 0;
}

namespace {

// Stands in for a live connection: whatever the hub pushes is dropped, so no socket is needed.
class Quiet final : public StreamClient {
public:
    void Push(std::shared_ptr<const std::string>) override {}
    void Close() override {}
};

class OneLogin final : public SessionDirectory {
public:
    bool HasLiveSessionFrom(int64_t accountId, const std::string& address) const override {
        return accountId == 7 && address == "127.0.0.1";
    }
    int64_t AccountOfToken(const std::string& token) const override { return token == "good" ? 7 : 0; }
};

// The search resumes behind the inserted text, so a replacement that contains the pattern cannot
// loop. The pattern must not be empty.
void ReplaceAll(std::string& text, std::string_view from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The total is below two full connections (2 * 2048 = 4096), so filling both runs into the shared
// limit as well as the single one.
constexpr size_t PerConnection = 2048, Total = 3000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static boost::asio::io_context io;
    static const OneLogin sessions;
    static MicroServiceRegistry registry;
    // A static initialiser runs once per process, so the service is registered once however many
    // inputs follow.
    static const bool registered = [] {
        registry.Register("main", "test", "echo", "netId",
                          [](const MicroServiceCall& call) -> MicroServiceCallResult {
                              // A call without "value" makes at() throw; nothing in this target
                              // catches it, so Handle has to turn it into an answer.
                              return {true, call.params.at("value")};
                          });
        return true;
    }();
    (void)registered;

    // The hub is new for each input, so no client memory carries over and a crash can be replayed
    // from its input alone.
    ClientHub hub(io);
    hub.SetSessionDirectory(&sessions);
    hub.SetMemoryLimits(PerConnection, Total);
    const auto quiet = [](const std::string&) { return std::make_shared<Quiet>(); };
    std::string ids[2];
    for (auto& id : ids) {
        std::string made;
        // The new id is seen only as the factory's argument, so the factory must have run by the
        // time Add returns.
        hub.Add(
            "127.0.0.1",
            [&](const std::string& newId) {
                made = newId;
                return quiet(newId);
            },
            nullptr);
        id = made;
    }
    const HttpApi api(hub, registry);

    std::string input(reinterpret_cast<const char*>(data), size);
    // Ids are made at run time, so they go in before the input is split and can appear in the
    // target, token or body.
    ReplaceAll(input, "@@@@@", ids[0]);
    ReplaceAll(input, "&&&&&", ids[1]);
    std::string_view rest = input;
    // Takes one line off the front of rest; without a newline it takes everything and leaves rest
    // empty.
    auto line = [&] {
        const size_t end = rest.find('\n');
        const std::string_view out = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return out;
    };
    const std::string_view first = line();
    const size_t space = first.find(' ');
    const std::string method(first.substr(0, space));
    const std::string target =
        space == std::string_view::npos ? std::string() : std::string(first.substr(space + 1));
    std::optional<std::string> token;
    // The line is consumed only when the prefix matches: "token: good\nhi" gives token "good" and
    // body "hi", while any other line stays in the body.
    if (rest.substr(0, 7) == "token: ") token = std::string(line().substr(7));

    for (int round = 0; round < 2; ++round) {  // twice: the second sees what the first changed
        const HttpResponse answer =
            api.Handle(method, target, rest, round == 0 ? "127.0.0.1" : "127.0.0.2", token);
        // With exceptions off, bad JSON gives a discarded value, which is not an object and so
        // aborts.
        const auto parsed = nlohmann::json::parse(answer.body, nullptr, false);
        if (!parsed.is_object() || !parsed.contains("Code") || !parsed.contains("CodeMessage")) std::abort();
        if (answer.status < 200 || answer.status > 599) std::abort();
    }
    if (hub.MemoryBytes() > Total) std::abort();
    return 0;
}
