#pragma once
// The longest and the highest-scoring word one side played in a match, for the player's record.

#include <string>

namespace BrenvoServer::Game {

struct BestWords {
    std::u16string longest, best;
    int bestPoints = 0;

    void Add(const std::u16string& word, int points) {
        if (word.size() > longest.size()) longest = word;
        if (points > bestPoints) {
            best = word;
            bestPoints = points;
        }
    }
};

}  // namespace BrenvoServer::Game
