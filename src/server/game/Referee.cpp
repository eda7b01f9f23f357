/*
 * Converts a typed word to UTF-16, trims it, has the shared rules judge it, and fills in points
 * and next letter for an accepted word, without adding it to `played`.
 */
#include "server/game/Referee.h"

#include "text/Utf8.h"
#include "wordrules/ChainLetter.h"
#include "wordrules/WordText.h"

namespace BrenvoServer::Game {

CheckedWord CheckWord(const WordList& list, const PlayedWords& played, const TurnRules& rules,
                      std::string_view word) {
    const std::u16string typed = Brenvo::Text::Utf8ToUtf16(word);
    CheckedWord checked;
    checked.word = std::u16string(Brenvo::Rules::Trim(typed));
    Brenvo::Rules::Turn turn;
    turn.list = &list.Words();
    turn.played = &played;
    turn.firstChar = rules.firstLetter;
    turn.excluded = &rules.excluded;
    turn.requiredLength = rules.minLength;
    checked.refusal = Brenvo::Rules::JudgeTrimmed(turn, checked.word);
    // A refused word keeps 0 points and letter 0; in an accepted one a character outside the BMP
    // counts as 2.
    if (checked.refusal == Brenvo::Rules::Refusal::None) {
        checked.points = static_cast<int>(checked.word.size());
        checked.nextLetter = Brenvo::Rules::HandOnLetter(checked.word);
    }
    return checked;
}

}  // namespace BrenvoServer::Game
