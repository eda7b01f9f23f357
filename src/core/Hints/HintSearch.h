#pragma once
// The hint word search: a word the player could send now. Candidates are the list's words in the
// duel's order that begin with the start letter and were not played; the first one free of excluded
// letters and long enough wins (with no minimum, a one-letter word is kept only until a longer one is
// found). It does not look at a fixed end letter or prefix.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Task.h"
#include "wordrules/UsedWordList.h"
#include "wordrules/WordList.h"

namespace Brenvo::Hints {

// `startChar` empty or "\0": no start letter, every word not yet played is a candidate.
std::u16string FindHintWord(const Rules::WordList& words, const Rules::WordSet& used,
                            const std::optional<std::vector<char16_t>>& excluded, float wordCountLimit,
                            std::u16string_view startChar);

// What a search on a worker thread reads: copies (the list itself is shared, not copied).
struct HintQuery {
    Rules::WordList words;
    Rules::WordSet used;
    std::optional<std::vector<char16_t>> excluded;
    float wordCountLimit = -1;
    std::u16string startChar;
};

// Runs the search on the hint worker thread; the awaiting coroutine resumes on the main thread.
Engine::Task<std::u16string> FindHintWordAsync(HintQuery query);

}  // namespace Brenvo::Hints
