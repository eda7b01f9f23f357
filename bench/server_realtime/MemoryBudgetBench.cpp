// What a full client-memory budget costs in resident memory. The hub's total budget is filled through its
// own calls, by values shaped [{},{},…] (many small elements, the worst case for a parsed JSON value) and
// by channel subscriptions; "rss_per_budget" is the growth of RSS divided by the budget, "vs_text" the
// growth divided by that of holding the same value texts as plain strings, measured in the same run.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/realtime/ClientHub.h"

namespace {

using BrenvoServer::ClientHub;

constexpr size_t PerConnection = 8 << 10;
constexpr size_t Total = 32 << 20;

class Silent final : public BrenvoServer::StreamClient {
public:
    void Push(std::shared_ptr<const std::string>) override {}
    void Close() override {}
};

double ResidentBytes() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// [{},{},…] whose text, with its key and framing, fills one connection's budget.
std::string EmptyObjects() {
    std::string text = "[{}";
    while (text.size() + 4 + 16 < PerConnection) text += ",{}";
    return text + "]";
}

void BM_FullMemoryBudget(benchmark::State& state) {
#if defined(__SANITIZE_ADDRESS__)
    state.SkipWithError("resident memory means nothing under AddressSanitizer: run the release build");
    return;
#endif
    const bool subscriptions = state.range(0) != 0;
    const std::string text = EmptyObjects();
    const nlohmann::json value = nlohmann::json::parse(text);
    for (auto _ : state) {
        // The baseline: the same texts as plain strings, as many as fill the budget.
        const double before = ResidentBytes();
        {
            std::vector<std::string> plain;
            for (size_t held = 0; held + text.size() <= Total; held += text.size()) plain.push_back(text);
            state.counters["text_growth_mb"] = (ResidentBytes() - before) / 1e6;
        }
        const double baseline = state.counters["text_growth_mb"] * 1e6;

        boost::asio::io_context io;
        auto hub = std::make_unique<ClientHub>(io);
        hub->SetMemoryLimits(PerConnection, Total);
        const double empty = ResidentBytes();
        std::vector<std::string> ids;
        for (bool full = false; !full;) {
            std::string id;
            hub->Add(
                "127.0.0.1",
                [&](const std::string& given) {
                    id = given;
                    return std::make_shared<Silent>();
                },
                nullptr);
            ids.push_back(id);
            if (subscriptions) {
                for (int c = 0; c < 64 && !full; ++c)
                    full = hub->Subscribe(id, "channel-" + id + "-" + std::to_string(c)) !=
                           BrenvoRtc::Enums::ApiResponseCode::Success;
            } else {
                full = hub->WriteMemory(id, "profile", value) != BrenvoRtc::Enums::ApiResponseCode::Success;
            }
        }
        const double growth = ResidentBytes() - empty;
        state.counters["budget_mb"] = static_cast<double>(hub->MemoryBytes()) / 1e6;
        state.counters["rss_growth_mb"] = growth / 1e6;
        state.counters["rss_per_budget"] = growth / static_cast<double>(hub->MemoryBytes());
        if (baseline > 0) state.counters["vs_text"] = growth / baseline;
        // The connections' own records are not part of the budget: they cost as much without any memory.
        state.counters["connections"] = static_cast<double>(ids.size());
        for (const auto& id : ids) hub->Remove(id);
    }
}
BENCHMARK(BM_FullMemoryBudget)->ArgName("subscriptions")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime();

}  // namespace
