#pragma once
// The Glicko-2 rating system (Glickman, "Example of the Glicko-2 system", 2013): a rating, its deviation
// (how sure we are of it) and its volatility (how erratic the player is). One online duel is one rating
// period for both of its players.

#include <span>

namespace BrenvoServer::Storage {

struct Glicko2Rating {
    double rating = 1500;
    double deviation = 350;
    double volatility = 0.06;
};

struct Glicko2Game {
    Glicko2Rating opponent;
    double score = 0;  // 1 a win, 0.5 a draw, 0 a loss
};

// The system constant that limits how fast the volatility changes (Glickman suggests 0.3 to 1.2).
inline constexpr double kGlicko2Tau = 0.5;

// The player's rating after the games of one period. With no games only the deviation grows.
Glicko2Rating Glicko2Update(const Glicko2Rating& player, std::span<const Glicko2Game> games,
                            double tau = kGlicko2Tau);

}  // namespace BrenvoServer::Storage
