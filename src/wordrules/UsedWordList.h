#pragma once
// The words accepted in a duel, in order, with a hash set beside the list so "already played?" is one
// look-up. Only the rules append to it.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Brenvo::Rules {

struct WordHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};
using WordSet = std::unordered_set<std::u16string, WordHash, std::equal_to<>>;

class UsedWordList {
public:
    void Add(std::u16string word) {
        set_.insert(word);
        words_.push_back(std::move(word));
    }
    bool Contains(std::u16string_view word) const { return set_.contains(word); }
    void Clear() {
        words_.clear();
        set_.clear();
    }

    size_t size() const { return words_.size(); }
    bool empty() const { return words_.empty(); }
    const std::u16string& back() const { return words_.back(); }
    const std::u16string& operator[](size_t i) const { return words_[i]; }
    std::vector<std::u16string>::const_iterator begin() const { return words_.begin(); }
    std::vector<std::u16string>::const_iterator end() const { return words_.end(); }
    const std::vector<std::u16string>& Words() const { return words_; }
    const WordSet& Set() const { return set_; }

private:
    std::vector<std::u16string> words_;
    WordSet set_;
};

}  // namespace Brenvo::Rules
