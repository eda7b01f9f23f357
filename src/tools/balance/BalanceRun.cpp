/*
 * Simulates campaign levels many times over and gathers how often and how well the player's side
 * does. PlayLevel calls PlayOnce for each run, which loads the duel scene, attaches an automatic
 * player driven by PlayerModel and advances the clock until the duel ends, fails to set up or runs
 * out of time. PlayerModel reads the live duel through AIFlowController::instance, so its answers
 * hold only for the moment of the call. Table and Csv then format the gathered LevelStats.
 */
#include "tools/balance/BalanceRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

#include "app/Headless/DuelAutoPlayer.h"
#include "campaign/Campaign/LevelIntent.h"
#include "core/Duel/AIFlowController.h"
#include "core/Duel/DuelRandom.h"
#include "engine/Dispatcher.h"
#include "engine/Runtime.h"
#include "engine/Strings.h"
#include "scenedata/SceneDataHolder.h"
#include "wordrules/WordText.h"

namespace Brenvo::Tools {

namespace {

using Controllers::AIFlowController;
using Enums::offlineGameMode;

// Seconds of game time per step; PlayOnce checks for the end of the duel once per step.
constexpr float kFrame = 0.1f;

std::string ModeName(offlineGameMode mode) {
    switch (mode) {
        case offlineGameMode::Survival:
            return "Survival";
        case offlineGameMode::NoLimit:
            return "NoLimit";
        case offlineGameMode::LimitNextLetter:
            return "LimitNextLetter";
    }
    return "?";
}

std::string Fixed(double value, int decimals) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Measures in UTF-16 units rather than bytes, so letters that take two bytes in UTF-8 still line
// up. Text that fills or exceeds the width gets one space, which keeps the columns apart.
std::string Pad(const std::string& text, size_t width) {
    const size_t length = Engine::Utf8ToUtf16(text).size();
    return text + std::string(length < width ? width - length : 1, ' ');
}

}  // namespace

namespace {

// Runs `visit` over the positions of the words the player could send now.
template <typename F>
void ForEachCandidate(const AIFlowController& d, F&& visit) {
    const AIFlowController* duel = &d;
    const Rules::WordList& words = duel->selectedWords;
    // The mask is a quick first test. A shared bit does not exclude a word by itself: ContainsAny
    // then looks at the word's own letters. With no excluded letters the mask is 0 and both tests
    // are skipped.
    const uint64_t mask = duel->_excludedChars ? words.LetterMask(*duel->_excludedChars) : 0;
    auto fits = [&](size_t i) {
        const auto& info = words.Info(i);
        // A limit of -1 means no minimum length.
        if (duel->wordCountLimit != -1 && static_cast<float>(info.length) < duel->wordCountLimit)
            return false;
        if (mask && (info.letters & mask) && Rules::ContainsAny(words[i], *duel->_excludedChars))
            return false;
        return !duel->usedWords.Contains(words[i]);
    };
    // With a start letter only that letter's part of the list is visited; a zero _firstChar allows
    // any start, so the whole list is scanned.
    if (duel->_firstChar) {
        for (uint32_t i : words.StartingWith(duel->_firstChar))
            if (fits(i)) visit(i);
    } else {
        for (size_t i = 0; i < words.size(); ++i)
            if (fits(i)) visit(i);
    }
}

}  // namespace

// Returns 0 when no duel exists as well as when no word fits.
size_t PlayerModel::Candidates() {
    size_t count = 0;
    if (const AIFlowController* duel = AIFlowController::instance)
        ForEachCandidate(*duel, [&](size_t) { ++count; });
    return count;
}

std::u16string PlayerModel::ShortestCandidate() {
    const AIFlowController* duel = AIFlowController::instance;
    if (!duel) return u"";
    size_t best = SIZE_MAX;
    uint32_t bestLength = UINT32_MAX;
    ForEachCandidate(*duel, [&](size_t i) {
        const uint32_t length = duel->selectedWords.Info(i).length;
        // A one-letter word cannot be sent without a minimum length.
        if (duel->wordCountLimit == -1 && length < 2) return;
        // The strict comparison keeps the first word visited among those of equal length.
        if (length < bestLength) {
            bestLength = length;
            best = i;
        }
    });
    return best == SIZE_MAX ? std::u16string() : duel->selectedWords[best];
}

double PlayerModel::NormalDraw() {
    // Box-Muller over the duel's generator, so a seed repeats the thinking times too.
    const double u1 = (Duel::DuelRandom::Range(0, 999999) + 1) / 1000001.0;
    const double u2 = Duel::DuelRandom::Range(0, 999999) / 1000000.0;
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * 3.14159265358979 * u2);
}

// With the defaults, a normal draw of 0, a five-letter word and 30 candidates, the median 5 s is
// multiplied by 1 + 0.5 ln 10, about 2.15, and typing adds 1.5 s: about 12.3 s. With 300 or more
// candidates it is 6.5 s.
double PlayerModel::ThinkSeconds(size_t wordLength, size_t candidates, double normal) const {
    double think = thinkMedian * std::exp(thinkSpread * normal);
    // No candidates count as one, which avoids a division by zero.
    const double left = static_cast<double>(std::max<size_t>(candidates, 1));
    // The test keeps the logarithm positive, so scarcity can lengthen the thinking time but a
    // large choice does not shorten it.
    if (left < plenty) think *= 1 + scarcity * std::log(plenty / left);
    return think + perLetter * static_cast<double>(wordLength);
}

BalanceRun::Outcome BalanceRun::PlayOnce(const Models::LevelRule& chapter, const Models::Level& level,
                                         const std::vector<Models::LevelRule>& chapters) {
    Engine::Runtime& rt = Engine::Runtime::Current();
    DataHolder::Intent intent = Campaign::LevelIntent(chapters, chapter, level);
    intent.AddData("needTut", false);
    DataHolder::SceneDataHolder::SetIntent(intent);
    rt.LoadScene("GameScene");

    Engine::Object* host = rt.CreateObject("[Player]");
    auto* player = host->AddComponent<App::DuelAutoPlayer>();
    player->chooseLetters = player_.chooseLetters;
    if (player_.shortInSurvival && level.mode == offlineGameMode::Survival)
        player->pickWord = [] { return PlayerModel::ShortestCandidate(); };
    // The callback holds a copy of the model, so it does not depend on this BalanceRun staying
    // alive. Candidates are counted when the callback runs, against the duel's state at that
    // moment.
    const PlayerModel model = player_;
    player->thinkSeconds = [model](const std::u16string& word) {
        return model.ThinkSeconds(word.size(), PlayerModel::Candidates(), PlayerModel::NormalDraw());
    };

    Outcome outcome;
    // Counted from the clock's present reading, because successive duels use the same runtime.
    const double end = rt.time() + maxDuelSeconds_;
    while (rt.time() < end) {
        // Read again on every pass, since the instance can be null; the loop then keeps advancing
        // until the time limit.
        AIFlowController* duel = AIFlowController::instance;
        if (duel && (duel->SetupFailed() || duel->isEnded)) break;
        player->Advance(kFrame);
    }
    if (AIFlowController* duel = AIFlowController::instance) {
        outcome.finished = duel->isEnded;
        outcome.moves = static_cast<int>(duel->usedWords.size());
        outcome.score = duel->mePoint;
        // Survival is decided by faults: the other side has at least one and the player none. The
        // other modes compare the player's points with the target. This is judged separately from
        // `finished`, so a duel stopped by the time limit is also tested here.
        if (duel->currentMode == offlineGameMode::Survival)
            outcome.won = duel->otherFault > 0 && duel->meFault == 0;
        else
            outcome.won = duel->mePoint >= duel->maxPoint;
    }
    return outcome;
}

LevelStats BalanceRun::PlayLevel(const std::vector<Models::LevelRule>& chapters,
                                 const Models::LevelRule& chapter, const Models::Level& level, int runs) {
    LevelStats stats;
    stats.chapter = chapter.name;
    stats.levelId = level.levelId;
    stats.mode = ModeName(level.mode);
    // The excluded letters are joined without separators and converted to UTF-8 for the reports.
    stats.excluded = Engine::Utf16ToUtf8(std::u16string(level.constant.begin(), level.constant.end()));
    stats.maxPoint = level.maxPoint;
    stats.roundTime = level.roundTime;
    stats.wordCount = level.wordCount;
    stats.isHard = chapter.isHard;
    for (int i = 0; i < runs; ++i) {
        const Outcome o = PlayOnce(chapter, level, chapters);
        ++stats.runs;
        if (o.won) ++stats.wins;
        // Covers duels that reached the time limit and those whose setup failed.
        if (!o.finished) ++stats.unfinished;
        stats.totalMoves += o.moves;
        stats.totalScore += o.score;
    }
    return stats;
}

// The widths in the header and in the rows must be changed together. A dash stands for a value
// that does not apply: the target in Survival, a negative minimum length or no excluded letters.
std::string BalanceRun::Table(const std::vector<LevelStats>& stats) {
    std::ostringstream out;
    out << Pad("level", 10) << Pad("mode", 16) << Pad("target", 7) << Pad("turn", 5) << Pad("min", 4)
        << Pad("excluded", 9) << Pad("hard", 5) << Pad("runs", 5) << Pad("win %", 7) << Pad("moves", 7)
        << "score\n";
    for (const LevelStats& s : stats) {
        out << Pad(s.levelId, 10) << Pad(s.mode, 16)
            << Pad(s.mode == "Survival" ? "-" : std::to_string(s.maxPoint), 7)
            << Pad(Fixed(s.roundTime, 0), 5) << Pad(s.wordCount < 0 ? "-" : Fixed(s.wordCount, 0), 4)
            << Pad(s.excluded.empty() ? "-" : s.excluded, 9) << Pad(s.isHard ? "yes" : "no", 5)
            << Pad(std::to_string(s.runs), 5) << Pad(Fixed(s.WinRate(), 1), 7)
            << Pad(Fixed(s.AverageMoves(), 1), 7) << Fixed(s.AverageScore(), 1) << "\n";
    }
    return out.str();
}

// Unlike Table, this writes the stored values where Table shows a dash, so a level without a
// minimum length has -1 under wordCount. The order of the fields must follow the header line.
std::string BalanceRun::Csv(const std::vector<LevelStats>& stats) {
    std::ostringstream out;
    out << "chapter,level,mode,maxPoint,roundTime,wordCount,excluded,isHard,runs,wins,unfinished,winRate,"
           "averageMoves,averageScore\n";
    for (const LevelStats& s : stats) {
        out << s.chapter << ',' << s.levelId << ',' << s.mode << ',' << s.maxPoint << ','
            << Fixed(s.roundTime, 1) << ',' << Fixed(s.wordCount, 0) << ',' << s.excluded << ','
            << (s.isHard ? "true" : "false") << ',' << s.runs << ',' << s.wins << ',' << s.unfinished << ','
            << Fixed(s.WinRate(), 1) << ',' << Fixed(s.AverageMoves(), 2) << ',' << Fixed(s.AverageScore(), 2)
            << "\n";
    }
    return out.str();
}

}  // namespace Brenvo::Tools
