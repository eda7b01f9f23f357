/*
 * Judges a word by checking the turn's rules in a fixed order and returning at the first one
 * broken, so the order decides which reason the player sees. Judge trims the text and passes it to
 * JudgeTrimmed, which leaves the turn and its lists unchanged. One table serves both directions
 * between refusals and their names, so a new refusal needs a row there.
 */
#include "wordrules/Judgement.h"

#include "wordrules/WordText.h"

namespace Brenvo::Rules {

namespace {

struct Named {
    Refusal refusal;
    std::string_view name;
};
// The names as the referee has always sent them.
constexpr Named Names[] = {
    {Refusal::None, "Accepted"},
    {Refusal::TooShort, "TooShort"},
    {Refusal::WrongStart, "WrongLetter"},
    {Refusal::NotInList, "NotInList"},
    {Refusal::AlreadyPlayed, "AlreadyPlayed"},
    {Refusal::ExcludedLetter, "ExcludedLetter"},
    {Refusal::LevelRule, "LevelRule"},
};

}  // namespace

std::string_view RefusalName(Refusal refusal) {
    for (const Named& n : Names)
        if (n.refusal == refusal) return n.name;
    return "NotInList";
}

Refusal RefusalNamed(std::string_view name) {
    for (const Named& n : Names)
        if (n.name == name) return n.refusal;
    return Refusal::NotInList;
}

Refusal JudgeTrimmed(const Turn& turn, std::u16string_view t) {
    if (turn.requiredLength > 0 && t.size() < static_cast<size_t>(turn.requiredLength))
        return Refusal::TooShort;
    // A refused word that is too short says so first: that is what the player can mend.
    const bool shortWord =
        t.size() < 2 || (turn.shortBelow != -1 && static_cast<float>(t.size()) < turn.shortBelow);
    // With shortBelow at 4, a three-letter word outside the list gives TooShort instead of
    // NotInList, while one that is in the list goes on to the later checks.
    const auto orShort = [shortWord](Refusal r) { return shortWord ? Refusal::TooShort : r; };
    if (turn.firstChar != 0 && (t.empty() || t.front() != turn.firstChar))
        return orShort(Refusal::WrongStart);
    // A missing list refuses the word, whereas a null played, excluded or prefix pointer only
    // skips its own check.
    if (!turn.list || !turn.list->Contains(t)) return orShort(Refusal::NotInList);
    if (turn.played && turn.played->Contains(t)) return Refusal::AlreadyPlayed;
    if (turn.excluded && !turn.excluded->empty() && ContainsAny(t, *turn.excluded))
        return Refusal::ExcludedLetter;
    if (turn.endChar != 0 && (t.empty() || t.back() != turn.endChar)) return Refusal::LevelRule;
    if (turn.prefix && !t.starts_with(*turn.prefix)) return Refusal::LevelRule;
    return Refusal::None;
}

Refusal Judge(const Turn& turn, std::u16string_view word) { return JudgeTrimmed(turn, Trim(word)); }

}  // namespace Brenvo::Rules
