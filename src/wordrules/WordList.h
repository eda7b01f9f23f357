#pragma once
// The word list of one duel, in the duel's order, with the indexes that let the rules and the searches
// answer without scanning the whole list: membership by hash, positions grouped by first letter, and
// per word its length, whether it is already trimmed, and a bit mask of its letters.
//
// A WordList is immutable once built; copies share one index, so a worker thread can search it while
// the duel goes on.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Brenvo::Rules {

class WordList {
public:
    struct Entry {
        uint32_t length = 0;
        bool trimmed = true;   // the word has no white space at either end
        uint64_t letters = 0;  // LetterBit of every letter of the word
    };

    WordList();
    explicit WordList(std::vector<std::u16string> words);

    size_t size() const;
    bool empty() const { return size() == 0; }
    const std::u16string& operator[](size_t index) const;
    const std::vector<std::u16string>& Words() const;
    std::vector<std::u16string>::const_iterator begin() const { return Words().begin(); }
    std::vector<std::u16string>::const_iterator end() const { return Words().end(); }

    // Some entry equals `word` exactly.
    bool Contains(std::u16string_view word) const;
    // Positions, ascending, of the entries whose first letter is `letter`.
    std::span<const uint32_t> StartingWith(char16_t letter) const;
    const Entry& Info(size_t index) const;

    // The mask bits of a set of letters. A word can contain one of them only when its mask shares a bit
    // with this; the rarest letters share the last bit, so an overlap still needs an exact look.
    uint64_t LetterMask(const std::vector<char16_t>& letters) const;

private:
    struct Data;
    std::shared_ptr<const Data> data_;
};

}  // namespace Brenvo::Rules
