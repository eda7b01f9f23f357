/*
 * Feeds each draw from one engine created on first use, so a fixed Seed makes the draws that
 * follow repeatable.
 */
#include "core/Duel/DuelRandom.h"

namespace Brenvo::Duel {

std::mt19937_64& DuelRandom::Engine() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

void DuelRandom::Seed(uint64_t seed) { Engine().seed(seed); }

void DuelRandom::SeedFromDevice() { Engine().seed(std::random_device{}()); }

// Both ends are included and low must not exceed high.
int DuelRandom::Range(int low, int high) { return std::uniform_int_distribution<int>(low, high)(Engine()); }

uint64_t DuelRandom::Key() { return Engine()(); }

}  // namespace Brenvo::Duel
