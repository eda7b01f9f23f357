/*
 * Finds a playable word by walking the list in order and testing each candidate against the start
 * letter, excluded letters, minimum length and played words. The asynchronous form runs the same
 * search on a worker thread with its own query, so the frame is not held up.
 */
#include "core/Hints/HintSearch.h"

#include "core/Hints/WorkerPool.h"
#include "wordrules/WordText.h"

namespace Brenvo::Hints {

std::u16string FindHintWord(const Rules::WordList& words, const Rules::WordSet& used,
                            const std::optional<std::vector<char16_t>>& excluded, float wordCountLimit,
                            std::u16string_view startChar) {
    const bool anyStart = startChar.empty() || (startChar.size() == 1 && startChar[0] == 0);
    const bool excluding = excluded && !excluded->empty();
    const uint64_t excludedMask = excluding ? words.LetterMask(*excluded) : 0;
    std::u16string_view result;
    bool found = false;

    // True ends the search.
    auto consider = [&](size_t i) {
        const std::u16string& w = words[i];
        const Rules::WordList::Entry& e = words.Info(i);
        if (!anyStart && !std::u16string_view(w).starts_with(startChar)) return false;
        // The mask test is quick and spares most words the letter-by-letter scan; an overlap still
        // has to be confirmed by ContainsAny.
        if (excluding && (e.letters & excludedMask) != 0 && Rules::ContainsAny(w, *excluded)) return false;
        if (wordCountLimit != -1 && static_cast<float>(e.length) < wordCountLimit) return false;
        if (used.contains(std::u16string_view(w))) return false;
        result = w;
        found = true;
        // With a minimum of 3, the first fitting word of three or more letters ends the search.
        // With -1, "a", "b", "cd" gives "cd", while "a", "b" alone gives "b", as each later match
        // replaces the earlier one.
        return wordCountLimit != -1 || e.length > 1;
    };

    if (anyStart) {
        for (size_t i = 0; i < words.size(); ++i)
            if (consider(i)) break;
    } else {
        for (uint32_t i : words.StartingWith(startChar[0]))
            if (consider(i)) break;
    }
    // The result is a view into the list, so it is copied before returning.
    return found ? std::u16string(result) : std::u16string();
}

Engine::Task<std::u16string> FindHintWordAsync(HintQuery query) {
    Engine::Completion<std::u16string> done;
    WorkerPool::Shared().Post([query = std::move(query), done]() mutable {
        try {
            done.Complete(
                FindHintWord(query.words, query.used, query.excluded, query.wordCountLimit, query.startChar));
        } catch (...) {
            // An exception is handed to the awaiting coroutine instead of escaping on the worker
            // thread.
            done.Fail(std::current_exception());
        }
    });
    co_return co_await done;
}

}  // namespace Brenvo::Hints
