#include "core/Rules/RefusalText.h"

#include <algorithm>

#include "engine/Strings.h"
#include "wordrules/Judgement.h"
#include "wordrules/WordText.h"

namespace Brenvo::Rules {

namespace {

std::string Letter(char16_t c) { return Engine::Utf16ToUtf8(std::u16string(1, c)); }

}  // namespace

std::string RefusalText(Refusal refusal, const WordRules& rules, std::u16string_view word) {
    switch (refusal) {
        case Refusal::None:
            return {};
        case Refusal::TooShort:
            if (rules.wordCountLimit > 2)
                return "کلمه باید دست‌کم " +
                       std::to_string(static_cast<int>(rules.wordCountLimit)) + " حرف باشد";
            return "کلمه خیلی کوتاه است";
        case Refusal::WrongStart:
            return "کلمه باید با «" + Letter(rules._firstChar) + "» شروع شود";
        case Refusal::NotInList:
            return "این کلمه در فهرست بازی نیست";
        case Refusal::AlreadyPlayed:
            return "این کلمه قبلا گفته شده";
        case Refusal::ExcludedLetter: {
            const std::u16string_view t = Trim(word);
            if (rules._excludedChars) {
                for (char16_t c : t)
                    if (std::find(rules._excludedChars->begin(), rules._excludedChars->end(), c) !=
                        rules._excludedChars->end())
                        return "حرف «" + Letter(c) + "» در این مرحله ممنوع است";
            }
            return "این کلمه حرف ممنوع دارد";
        }
        case Refusal::LevelRule:
            return "این کلمه با قانون این مرحله جور نیست";
    }
    return {};
}

std::optional<Refusal> RefusalOfReferee(std::string_view reason) {
    // Older referees answered "NotText" for a word that was no text at all.
    if (reason == "NotText") return Refusal::NotInList;
    const Refusal refusal = RefusalNamed(reason);
    if (refusal == Refusal::None || RefusalName(refusal) != reason) return std::nullopt;
    return refusal;
}

}  // namespace Brenvo::Rules
