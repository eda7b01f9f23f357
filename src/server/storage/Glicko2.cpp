#include "server/storage/Glicko2.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace BrenvoServer::Storage {

namespace {

constexpr double kScale = 173.7178;  // between the Glicko scale and the Glicko-2 scale
constexpr double kEpsilon = 0.000001;
constexpr double kMinDeviation = 30;   // so that a veteran's rating still moves
constexpr double kMaxDeviation = 350;  // nobody is less known than a new player

double G(double phi) { return 1 / std::sqrt(1 + 3 * phi * phi / (std::numbers::pi * std::numbers::pi)); }
double E(double mu, double muJ, double phiJ) { return 1 / (1 + std::exp(-G(phiJ) * (mu - muJ))); }

// Step 5 of the paper: the new volatility, by the Illinois variant of regula falsi.
double NewVolatility(double sigma, double phi, double v, double delta, double tau) {
    const double a = std::log(sigma * sigma);
    const auto f = [&](double x) {
        const double ex = std::exp(x);
        const double d = phi * phi + v + ex;
        return ex * (delta * delta - phi * phi - v - ex) / (2 * d * d) - (x - a) / (tau * tau);
    };
    double lo = a;
    double hi;
    if (delta * delta > phi * phi + v) {
        hi = std::log(delta * delta - phi * phi - v);
    } else {
        int k = 1;
        while (f(a - k * tau) < 0) ++k;
        hi = a - k * tau;
    }
    double fLo = f(lo);
    double fHi = f(hi);
    for (int i = 0; i < 100 && std::abs(hi - lo) > kEpsilon; ++i) {
        const double c = lo + (lo - hi) * fLo / (fHi - fLo);
        const double fC = f(c);
        if (fC * fHi <= 0) {
            lo = hi;
            fLo = fHi;
        } else {
            fLo /= 2;
        }
        hi = c;
        fHi = fC;
    }
    return std::exp(lo / 2);
}

}  // namespace

Glicko2Rating Glicko2Update(const Glicko2Rating& player, std::span<const Glicko2Game> games, double tau) {
    const double mu = (player.rating - 1500) / kScale;
    const double phi = player.deviation / kScale;
    const double sigma = player.volatility;
    Glicko2Rating out = player;
    if (games.empty()) {
        out.deviation = std::min(kMaxDeviation, std::sqrt(phi * phi + sigma * sigma) * kScale);
        return out;
    }
    double vInverse = 0;
    double sum = 0;
    for (const Glicko2Game& game : games) {
        const double muJ = (game.opponent.rating - 1500) / kScale;
        const double phiJ = game.opponent.deviation / kScale;
        const double e = E(mu, muJ, phiJ);
        vInverse += G(phiJ) * G(phiJ) * e * (1 - e);
        sum += G(phiJ) * (game.score - e);
    }
    const double v = 1 / vInverse;
    const double delta = v * sum;
    const double newSigma = NewVolatility(sigma, phi, v, delta, tau);
    const double phiStar = std::sqrt(phi * phi + newSigma * newSigma);
    const double newPhi = 1 / std::sqrt(1 / (phiStar * phiStar) + 1 / v);
    const double newMu = mu + newPhi * newPhi * sum;
    out.rating = newMu * kScale + 1500;
    out.deviation = std::clamp(newPhi * kScale, kMinDeviation, kMaxDeviation);
    out.volatility = newSigma;
    return out;
}

}  // namespace BrenvoServer::Storage
