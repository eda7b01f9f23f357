/*
 * Builds the word list's indexes once, in the constructor, and answers later queries from them.
 * The words move into a shared block first; then letters are counted and given mask bits, because
 * the per-word masks depend on that assignment. A last pass fills the entries, the hash set and
 * the first-letter groups, which refer to words by position or by view.
 */
#include "wordrules/WordList.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "wordrules/WordText.h"

namespace Brenvo::Rules {

struct WordList::Data {
    std::vector<std::u16string> words;
    std::vector<Entry> entries;
    // Short strings keep their characters inside the string object, so growing or replacing
    // `words` after this is filled would leave the views dangling.
    std::unordered_set<std::u16string_view> members;  // views into `words`
    std::unordered_map<char16_t, std::vector<uint32_t>> byFirstLetter;
    // One slot for each 16-bit value, so a lookup needs no range check.
    std::vector<uint8_t> letterBit = std::vector<uint8_t>(0x10000, 63);
};

WordList::WordList() {
    static const std::shared_ptr<const Data> empty = std::make_shared<Data>();
    data_ = empty;
}

WordList::WordList(std::vector<std::u16string> words) {
    auto data = std::make_shared<Data>();
    data->words = std::move(words);
    const auto& list = data->words;

    // The 63 most frequent letters get a bit of their own; every other letter shares bit 63.
    std::vector<uint64_t> counts(0x10000, 0);
    for (const auto& w : list)
        for (char16_t c : w) ++counts[c];
    std::vector<char16_t> byCount;
    for (size_t c = 0; c < counts.size(); ++c)
        if (counts[c]) byCount.push_back(static_cast<char16_t>(c));
    // Equal counts keep ascending character order, so the same words give the same bits on each
    // run.
    std::stable_sort(byCount.begin(), byCount.end(),
                     [&](char16_t a, char16_t b) { return counts[a] > counts[b]; });
    for (size_t i = 0; i < byCount.size() && i < 63; ++i)
        data->letterBit[byCount[i]] = static_cast<uint8_t>(i);

    data->entries.resize(list.size());
    data->members.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const std::u16string& w = list[i];
        Entry& e = data->entries[i];
        e.length = static_cast<uint32_t>(w.size());
        e.trimmed = Trim(w).size() == w.size();
        // If ا is the most frequent letter and ب the second, باب sets bits 0 and 1, a mask of 3.
        for (char16_t c : w) e.letters |= uint64_t{1} << data->letterBit[c];
        // A repeated word is held once here but keeps each of its positions in the entries and
        // letter groups.
        data->members.insert(std::u16string_view(w));
        if (!w.empty()) data->byFirstLetter[w[0]].push_back(static_cast<uint32_t>(i));
    }
    data_ = std::move(data);
}

size_t WordList::size() const { return data_->words.size(); }
const std::u16string& WordList::operator[](size_t index) const { return data_->words[index]; }
const std::vector<std::u16string>& WordList::Words() const { return data_->words; }

bool WordList::Contains(std::u16string_view word) const { return data_->members.contains(word); }

std::span<const uint32_t> WordList::StartingWith(char16_t letter) const {
    auto it = data_->byFirstLetter.find(letter);
    if (it == data_->byFirstLetter.end()) return {};
    // The span points into the shared block, so it must not outlive the last list holding that
    // block.
    return it->second;
}

const WordList::Entry& WordList::Info(size_t index) const { return data_->entries[index]; }

uint64_t WordList::LetterMask(const std::vector<char16_t>& letters) const {
    uint64_t mask = 0;
    for (char16_t c : letters) mask |= uint64_t{1} << data_->letterBit[c];
    return mask;
}

}  // namespace Brenvo::Rules
