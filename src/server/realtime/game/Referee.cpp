/*
 * Judges one word against a turn's rules by a chain of tests in which the first failure decides
 * the verdict. CheckWord trims and decodes the word before testing it, and points and lastLetter
 * keep their zero defaults unless the word is accepted. The set of played words is only read, so
 * recording an accepted word is left to the caller.
 */
#include "server/realtime/game/Referee.h"

#include "server/realtime/game/Letters.h"

namespace BrenvoServer::Game {

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Accepted: return "Accepted";
        case Verdict::NotText: return "NotText";
        case Verdict::TooShort: return "TooShort";
        case Verdict::NotInList: return "NotInList";
        case Verdict::WrongLetter: return "WrongLetter";
        case Verdict::AlreadyPlayed: return "AlreadyPlayed";
        case Verdict::ExcludedLetter: return "ExcludedLetter";
    }
    return "NotText";
}

CheckedWord CheckWord(const WordList& list, const std::unordered_set<std::string>& played, const TurnRules& rules,
                      std::string_view word) {
    CheckedWord checked;
    checked.word = std::string(TrimBlanks(word));
    std::u32string letters;
    if (checked.word.empty() || !DecodeUtf8(checked.word, letters)) return checked;
    // A letter above U+FFFF counts as two, so one such letter alone meets a minLength of 2.
    const auto length = static_cast<int>(Utf16Length(letters));
    if (length < rules.minLength) {
        checked.verdict = Verdict::TooShort;
    } else if (!list.Contains(checked.word)) {
        checked.verdict = Verdict::NotInList;
    } else if (rules.firstLetter != 0 && letters.front() != rules.firstLetter) {
        checked.verdict = Verdict::WrongLetter;
    } else if (played.count(checked.word)) {
        // Compares exact bytes, so the set must hold words in their trimmed form, as in
        // CheckedWord::word.
        checked.verdict = Verdict::AlreadyPlayed;
    } else if (letters.find_first_of(rules.excluded) != std::u32string::npos) {
        checked.verdict = Verdict::ExcludedLetter;
    } else {
        checked.verdict = Verdict::Accepted;
        checked.points = length;
        checked.lastLetter = letters.back();
    }
    return checked;
}

}  // namespace BrenvoServer::Game
