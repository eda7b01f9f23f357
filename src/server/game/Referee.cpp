#include "server/game/Referee.h"

#include <algorithm>

#include "server/game/Letters.h"

namespace BrenvoServer::Game {

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Accepted:
            return "Accepted";
        case Verdict::NotText:
            return "NotText";
        case Verdict::TooShort:
            return "TooShort";
        case Verdict::NotInList:
            return "NotInList";
        case Verdict::WrongLetter:
            return "WrongLetter";
        case Verdict::AlreadyPlayed:
            return "AlreadyPlayed";
        case Verdict::ExcludedLetter:
            return "ExcludedLetter";
    }
    return "NotText";
}

CheckedWord CheckWord(const WordList& list, const PlayedWords& played, const TurnRules& rules,
                      std::string_view word) {
    CheckedWord checked;
    checked.word = std::string(TrimBlanks(word));
    std::u32string letters;
    if (checked.word.empty() || !DecodeUtf8(checked.word, letters)) return checked;
    const auto length = static_cast<int>(Utf16Length(letters));
    const std::string* entry = length >= rules.minLength ? list.Find(checked.word) : nullptr;
    if (length < rules.minLength) {
        checked.verdict = Verdict::TooShort;
    } else if (!entry) {
        checked.verdict = Verdict::NotInList;
    } else if (rules.firstLetter != 0 && letters.front() != rules.firstLetter) {
        checked.verdict = Verdict::WrongLetter;
    } else if (std::find(played.begin(), played.end(), entry) != played.end()) {
        checked.verdict = Verdict::AlreadyPlayed;
    } else if (letters.find_first_of(rules.excluded) != std::u32string::npos) {
        checked.verdict = Verdict::ExcludedLetter;
    } else {
        checked.verdict = Verdict::Accepted;
        checked.points = length;
        checked.lastLetter = letters.back();
        checked.entry = entry;
    }
    return checked;
}

}  // namespace BrenvoServer::Game
