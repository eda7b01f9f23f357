#pragma once
// Picks the base words out of a Persian spelling dictionary that lists every inflected form on its own
// line, for the game's default word list. The rules rely on the dictionary itself: a form is dropped
// when it can be built from another entry, and kept again when the dictionary inflects it in turn.

#include <cstddef>
#include <string>
#include <vector>

namespace Brenvo::Tools {

// A hunspell .dic file: an optional first line with the entry count, then one entry a line; affix flags
// after "/" and fields after a tab are dropped. Throws std::runtime_error when the file cannot be read.
std::vector<std::u16string> ReadHunspellDictionary(const std::string& path);

struct WordFilterResult {
    std::vector<std::u16string> kept;  // in dictionary order, each once
    size_t withJoiner = 0;             // dropped: a zero-width non-joiner inside
    size_t oneLetter = 0;              // dropped: too short for a duel
    size_t infinitiveTwins = 0;        // dropped: an infinitive plus ن and plus ه, both listed
    size_t inflected = 0;              // dropped: another entry plus inflection suffixes
    size_t conjugated = 0;             // dropped: a person ending on a verb stem
    size_t prefixedVerb = 0;           // dropped: ب or ن before a verb stem or conjugation
    size_t rescued = 0;                // kept although built like a form: the dictionary pluralises it
    size_t hamzaSpellings = 0;         // added: a kept word's hamza spelling, listed only in the plural
    size_t deadEnds = 0;               // dropped: hands on a letter no word starts with
    size_t withoutKey = 0;             // dropped: a letter the duel keyboard has no key for
};

WordFilterResult FilterBaseWords(const std::vector<std::u16string>& dictionary);

}  // namespace Brenvo::Tools
