#include "core/Rules/WordRules.h"

#include "core/Hints/HintSearch.h"
#include "wordrules/ChainLetter.h"
#include "wordrules/WordText.h"

namespace Brenvo::Rules {

Turn WordRules::AsTurn() const {
    Turn turn;
    turn.list = &selectedWords;
    turn.played = &usedWords;
    turn.firstChar = _firstChar;
    turn.endChar = _endChar;
    turn.excluded = _excludedChars ? &*_excludedChars : nullptr;
    turn.prefix = _startWordConstant ? &*_startWordConstant : nullptr;
    turn.shortBelow = wordCountLimit;
    return turn;
}

Refusal WordRules::Refused(std::u16string_view t) const { return JudgeTrimmed(AsTurn(), t); }

Refusal WordRules::Judge(std::u16string_view word) const { return Refused(Trim(word)); }

bool WordRules::CheckWord(std::u16string_view word, bool justCheck) {
    const std::u16string_view t = Trim(word);
    if (!Acceptable(t)) return false;
    if (justCheck) return true;
    // An entry with no letter to hand on (empty, or only ء) leaves the chain free again.
    _firstChar = _startChar != 0 ? _startChar : HandOnLetter(t);
    usedWords.Add(std::u16string(t));
    return true;
}

std::optional<size_t> WordRules::FindOpponentWord(bool isHard, int previousWordCount) const {
    const bool capped = !isHard && previousWordCount != -1;
    const bool excluding = _excludedChars && !_excludedChars->empty();
    const uint64_t excludedMask = excluding ? selectedWords.LetterMask(*_excludedChars) : 0;

    auto pick = [&](size_t i) {
        const WordList::Entry& e = selectedWords.Info(i);
        if (wordCountLimit != -1 && static_cast<float>(e.length) < wordCountLimit) return false;
        if (capped && e.length > static_cast<uint32_t>(previousWordCount)) return false;
        const std::u16string& w = selectedWords[i];
        // A word with white space at an end is checked the long way, as its trimmed form.
        if (!e.trimmed) return Acceptable(Trim(w));
        // A trimmed entry is in the list by construction and starts with _firstChar when that is set.
        if (excluding && (e.letters & excludedMask) != 0 && ContainsAny(w, *_excludedChars)) return false;
        if (usedWords.Contains(w)) return false;
        if (_endChar != 0 && (w.empty() || w.back() != _endChar)) return false;
        if (_startWordConstant && !std::u16string_view(w).starts_with(*_startWordConstant)) return false;
        return true;
    };

    if (_firstChar != 0) {
        for (uint32_t i : selectedWords.StartingWith(_firstChar))
            if (pick(i)) return i;
    } else {
        for (size_t i = 0; i < selectedWords.size(); ++i)
            if (pick(i)) return i;
    }
    return std::nullopt;
}

std::u16string WordRules::FindHintWord(std::u16string_view startChar) const {
    return Hints::FindHintWord(selectedWords, usedWords.Set(), _excludedChars, wordCountLimit, startChar);
}

}  // namespace Brenvo::Rules
