// The computer's move and the hint search, indexed, against a literal reading of the same rules: the
// candidates filtered into lists pass by pass over the whole word list, and every check of a candidate
// finding its membership by scanning the list and its repetition by scanning the played words.
//
// Each benchmark runs both on the same duel states, for the default list and for the whole dictionary,
// and reports: words, baseline_us and indexed_us (mean per call), speedup (their ratio) and p99_us (the
// indexed call's 99th percentile).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "LiteralRules.h"
#include "core/Duel/DuelRandom.h"
#include "core/Rules/WordRules.h"
#include "engine/Strings.h"
#include "wordrules/WordText.h"

namespace {

using Brenvo::Rules::WordRules;

std::vector<std::u16string> DefaultList() {
    std::ifstream in(BRENVO_BUILD_ASSETS_DIR "/words/defaultDatabase.json", std::ios::binary);
    std::vector<std::u16string> words;
    if (!in) return words;
    for (const auto& w : nlohmann::json::parse(in))
        words.push_back(Engine::Utf8ToUtf16(w.get<std::string>()));
    return words;
}

std::vector<std::u16string> WholeDictionary() {
    std::ifstream in(BRENVO_FA_DICTIONARY, std::ios::binary);
    std::vector<std::u16string> words;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {  // the entry count
            first = false;
            continue;
        }
        line = line.substr(0, line.find('/'));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) words.push_back(Engine::Utf8ToUtf16(line));
    }
    return words;
}

struct DuelState {
    WordRules rules;
    DuelBaseline::LiteralRules literal;
    bool hard = false;
    int previous = -1;
};

// Mid-duel states: a start letter of the computer's alphabet, 10 to 40 played words, sometimes
// excluded letters, a minimum length or a hard level.
struct Corpus {
    std::vector<std::u16string> words;
    std::vector<DuelState> states;

    explicit Corpus(std::vector<std::u16string> list) {
        Brenvo::Duel::DuelRandom::Seed(1);
        words = Brenvo::Duel::DuelRandom::ShuffleByKeys(std::move(list));
        const Brenvo::Rules::WordList index(words);
        const std::u16string alphabet = u"آابپتجچحخدذرزسشژثقلظطضصهگکفنیو";
        std::mt19937 rng(5);
        for (int i = 0; i < 400 && !words.empty(); ++i) {
            DuelState s;
            s.rules.selectedWords = index;
            s.literal.selected = &words;
            const int played = 10 + static_cast<int>(rng() % 31);
            for (int k = 0; k < played; ++k) {
                const auto& w = words[rng() % words.size()];
                if (s.rules.CheckWord(w, false))
                    s.literal.used.push_back(std::u16string(Brenvo::Rules::Trim(w)));
            }
            s.rules._firstChar = s.literal.firstChar = alphabet[rng() % alphabet.size()];
            if (rng() % 3 == 0) {
                std::vector<char16_t> ex{alphabet[rng() % alphabet.size()]};
                if (rng() % 2) ex.push_back(alphabet[rng() % alphabet.size()]);
                s.rules._excludedChars = s.literal.excluded = ex;
            }
            if (rng() % 4 == 0) s.rules.wordCountLimit = s.literal.limit = 4;
            s.hard = rng() % 3 == 0;
            s.previous = 2 + static_cast<int>(rng() % 6);
            states.push_back(std::move(s));
        }
    }
};

const Corpus& Default() {
    static const Corpus c(DefaultList());
    return c;
}
const Corpus& Dictionary() {
    static const Corpus c(WholeDictionary());
    return c;
}

template <typename Fn>
double MeanMicros(const std::vector<DuelState>& states, size_t count, Fn&& fn) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) fn(states[i % states.size()]);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
           count;
}

template <typename Indexed, typename Literal>
void Compare(benchmark::State& state, const Corpus& corpus, Indexed&& indexed, Literal&& literal) {
    if (corpus.states.empty()) {
        state.SkipWithError("word list not found");
        return;
    }
    std::vector<double> samples;
    size_t i = 0;
    for (auto _ : state) {
        const DuelState& s = corpus.states[i++ % corpus.states.size()];
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(indexed(s));
        samples.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    // The baseline over the same states, and the indexed mean measured the same way beside it.
    const size_t n = corpus.states.size();
    const double baseline =
        MeanMicros(corpus.states, n, [&](const DuelState& s) { benchmark::DoNotOptimize(literal(s)); });
    const double fast =
        MeanMicros(corpus.states, n * 20, [&](const DuelState& s) { benchmark::DoNotOptimize(indexed(s)); });
    std::sort(samples.begin(), samples.end());
    state.counters["words"] = static_cast<double>(corpus.words.size());
    state.counters["baseline_us"] = baseline;
    state.counters["indexed_us"] = fast;
    state.counters["speedup"] = baseline / fast;
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

void OpponentMove(benchmark::State& state, const Corpus& (*corpus)()) {
    Compare(
        state, corpus(), [](const DuelState& s) { return s.rules.FindOpponentWord(s.hard, s.previous); },
        [](const DuelState& s) { return s.literal.OpponentWord(s.hard, s.previous); });
}

void HintSearch(benchmark::State& state, const Corpus& (*corpus)()) {
    Compare(
        state, corpus(),
        [](const DuelState& s) { return s.rules.FindHintWord(std::u16string(1, s.rules._firstChar)); },
        [](const DuelState& s) { return s.literal.Hint(s.literal.firstChar); });
}

BENCHMARK_CAPTURE(OpponentMove, DefaultList, &Default)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OpponentMove, WholeDictionary, &Dictionary)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HintSearch, DefaultList, &Default)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HintSearch, WholeDictionary, &Dictionary)->Unit(benchmark::kMicrosecond);

}  // namespace
