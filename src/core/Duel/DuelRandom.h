#pragma once
// The randomness of offline duels: the shuffle of the word list, the opponent's thinking time and its
// letter choices. One generator for the process; seeding it makes duels repeatable.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace Brenvo::Duel {

class DuelRandom {
public:
    static void Seed(uint64_t seed);
    static void SeedFromDevice();
    // Uniform in [low, high].
    static int Range(int low, int high);
    static uint64_t Key();

    // Every element gets a uniformly random key and the list is sorted by it.
    template <typename T>
    static std::vector<T> ShuffleByKeys(std::vector<T> items) {
        std::vector<std::pair<uint64_t, uint32_t>> keyed(items.size());
        for (size_t i = 0; i < items.size(); ++i) keyed[i] = {Key(), static_cast<uint32_t>(i)};
        std::sort(keyed.begin(), keyed.end());
        std::vector<T> out;
        out.reserve(items.size());
        for (const auto& k : keyed) out.push_back(std::move(items[k.second]));
        return out;
    }

private:
    static std::mt19937_64& Engine();
};

}  // namespace Brenvo::Duel
