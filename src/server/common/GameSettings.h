#pragma once
// The online duel's settings: how long players wait in a queue, for a challenge and for each other, turn
// times, the Classic target and the rule texts shown with each turn. brenvo-server reads them from
// "game.json" in its data folder (see LoadGameSettings); tests set them directly.

#include <string>

namespace BrenvoServer {

struct GameSettings {
    int queueWaitMs = 20000;        // alone in a queue this long: packet 3000 (play the computer)
    int requestLifetimeMs = 60000;  // an unanswered challenge or rematch request expires
    int challengesPerMinute = 10;   // challenge and rematch requests one connection may send
    int readyWaitMs = 15000;        // a player who has not said "readyGame" by then loses
    int classicTurnMs = 20000;      // a Classic turn that runs out passes to the other side
    int classicTargetScore = 40;    // the first to reach it wins a Classic match
    int deathMatchTurnMs = 12000;   // a death-match turn that runs out loses the match
    int seatGraceMs = 20000;        // a dropped player's seat waits this long for it; 0: it loses at once
    int minWordLength = 1;          // in 16-bit characters, as the client counts; 1: no minimum
    std::string excludedLetters;    // letters no word may contain (UTF-8), for both match types
    // "{target}" in a rule text is replaced by the target score in Persian digits.
    std::string classicRule = "اولین نفری که به {target} امتیاز برسد برنده است";
    std::string deathMatchRule = "اگر زمانت تمام شود می‌بازی";
    std::string wordsFile;  // non-empty: the word list to referee with, instead of the published one
    // A queue pairs ratings this many points apart, and farther by the second as a player waits; 0
    // base points: any two players, the closest ratings first.
    int ratingWindowPoints = 100;
    int ratingWindowPointsPerSecond = 25;
};

// Reads "game.json" in `dataDir` over `settings`, or writes it with the values in `settings` when it is
// missing. Values are in seconds in the file. Throws std::runtime_error naming an unknown setting or a
// value of the wrong type.
void LoadGameSettings(const std::string& dataDir, GameSettings& settings);

}  // namespace BrenvoServer
