#pragma once
// Self-play of campaign levels: each duel runs on the real duel screen, headless on the virtual clock,
// with the hint search playing the player's side after a thinking time drawn for every word.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Rules/LevelRule.h"

namespace Brenvo::Tools {

// How the simulated player thinks. Finding a word takes a log-normal time (median `thinkMedian`
// seconds, spread `thinkSpread`: most answers come quickly, a few take very long, as people's do),
// stretched when few words are left to choose from (a rare start letter, a long minimum, excluded
// letters) by 1 + `scarcity` ln(`plenty` / candidates) when there are fewer than `plenty`. Typing adds
// a time per letter.
struct PlayerModel {
    double thinkMedian = 5;
    double thinkSpread = 0.6;
    double perLetter = 0.3;
    double scarcity = 0.5;
    double plenty = 300;
    bool chooseLetters = true;
    // In Survival the player answers with the shortest word it can (on easy levels the computer may
    // not answer longer, so short words corner it); otherwise the hint search's word.
    bool shortInSurvival = true;

    // The candidates the player could send now: words of the duel's list that start with the start
    // letter, are not played, contain no excluded letter and are long enough.
    static size_t Candidates();
    static std::u16string ShortestCandidate();
    // `normal` is a standard normal draw.
    double ThinkSeconds(size_t wordLength, size_t candidates, double normal) const;
    static double NormalDraw();
};

struct LevelStats {
    std::string chapter, levelId, mode, excluded;
    int maxPoint = 0;
    float roundTime = 0, wordCount = -1;
    bool isHard = false;
    int runs = 0, wins = 0, unfinished = 0;
    double totalMoves = 0, totalScore = 0;

    double WinRate() const { return runs ? 100.0 * wins / runs : 0; }
    double AverageMoves() const { return runs ? totalMoves / runs : 0; }
    double AverageScore() const { return runs ? totalScore / runs : 0; }
};

class BalanceRun {
public:
    BalanceRun(PlayerModel player, double maxDuelSeconds)
        : player_(player), maxDuelSeconds_(maxDuelSeconds) {}

    // Plays `runs` duels of the level; needs a current Engine::Runtime and the word list in place.
    LevelStats PlayLevel(const std::vector<Models::LevelRule>& chapters, const Models::LevelRule& chapter,
                         const Models::Level& level, int runs);

    static std::string Table(const std::vector<LevelStats>& stats);
    static std::string Csv(const std::vector<LevelStats>& stats);

private:
    struct Outcome {
        bool finished = false, won = false;
        int moves = 0, score = 0;
    };
    Outcome PlayOnce(const Models::LevelRule& chapter, const Models::Level& level,
                     const std::vector<Models::LevelRule>& chapters);

    PlayerModel player_;
    double maxDuelSeconds_;
};

}  // namespace Brenvo::Tools
