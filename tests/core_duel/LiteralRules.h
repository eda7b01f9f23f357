#pragma once
// The word check, the computer's pick and the hint search read literally: candidates filtered into lists
// pass by pass over the whole word list, membership found by scanning the list and repetition by scanning
// the played words. The oracle for the indexed searches in the tests and their baseline in the bench.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wordrules/WordText.h"

namespace DuelBaseline {

struct LiteralRules {
    const std::vector<std::u16string>* selected = nullptr;
    std::vector<std::u16string> used;
    char16_t firstChar = 0;
    std::optional<std::vector<char16_t>> excluded;
    float limit = -1;

    bool CheckWord(std::u16string_view word) const {
        const std::u16string t(Brenvo::Rules::Trim(word));
        bool member = false;
        for (const auto& s : *selected)
            if (s == t && (firstChar == 0 || (!s.empty() && s[0] == firstChar))) {
                member = true;
                break;
            }
        if (!member) return false;
        if (std::find(used.begin(), used.end(), t) != used.end()) return false;
        if (excluded && !excluded->empty() && Brenvo::Rules::ContainsAny(t, *excluded)) return false;
        return true;
    }
    std::optional<std::u16string> OpponentWord(bool isHard, int previous) const {
        std::vector<std::u16string> candidates;
        for (const auto& w : *selected)
            if (firstChar == 0 || (!w.empty() && w[0] == firstChar)) candidates.push_back(w);
        if (limit != -1)
            std::erase_if(candidates,
                          [&](const std::u16string& w) { return static_cast<float>(w.size()) < limit; });
        if (!isHard && previous != -1)
            std::erase_if(candidates,
                          [&](const std::u16string& w) { return static_cast<int>(w.size()) > previous; });
        for (const auto& c : candidates)
            if (CheckWord(c)) return c;
        return std::nullopt;
    }
    std::u16string Hint(char16_t start) const {
        std::vector<std::u16string> candidates;
        for (const auto& w : *selected)
            if ((start == 0 || (!w.empty() && w[0] == start)) &&
                std::find(used.begin(), used.end(), w) == used.end())
                candidates.push_back(w);
        std::u16string result;
        for (const auto& w : candidates) {
            if (excluded && Brenvo::Rules::ContainsAny(w, *excluded)) continue;
            if (limit == -1) {
                result = w;
                if (w.size() > 1) break;
            } else if (w.size() >= limit) {
                result = w;
                break;
            }
        }
        return result;
    }
};

}  // namespace DuelBaseline
