#include "tools/wordfilter/WordFilter.h"

#include <array>
#include <bit>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/Strings.h"
#include "wordrules/ChainLetter.h"

namespace Brenvo::Tools {
namespace {

using View = std::u16string_view;

constexpr char16_t kZeroWidthNonJoiner = u'\u200C';
constexpr char16_t kAlefMaksura = u'\u0649';  // a typo for Persian yeh in a few entries
constexpr char16_t kPersianYeh = u'\u06CC';

// Plural, possessives, the indefinite/adjectival yeh and the comparative and superlative.
constexpr std::array<View, 12> kInflectionSuffixes = {u"ها",  u"م", u"ت",  u"ش",  u"مان", u"تان",
                                                      u"شان", u"ی", u"یی", u"ای", u"تر",  u"ترین"};
// The six person endings of a verb.
constexpr std::array<View, 6> kPersonEndings = {u"م", u"ی", u"د", u"یم", u"ید", u"ند"};
// A stem that takes this many person endings in the dictionary is a verb stem.
constexpr int kVerbStemEndings = 5;
constexpr size_t kMinBaseLength = 2;

bool IsInfinitive(View w) { return w.size() >= 3 && (w.ends_with(u"تن") || w.ends_with(u"دن")); }

// The dictionary lists an infinitive with ن and with ه appended (آشفتنن, آشفتنه) as a pair of generated
// forms that are not words. Both forms must be there: بدنه, تنه and بالاتنه have no such twin.
bool IsInfinitiveTwin(View w, const std::unordered_set<View>& dictionary) {
    if (w.size() < 4 || (w.back() != u'ن' && w.back() != u'ه')) return false;
    const View infinitive = w.substr(0, w.size() - 1);
    if (!IsInfinitive(infinitive) || !dictionary.contains(infinitive)) return false;
    const std::u16string withNoon = std::u16string(infinitive) + u'ن';
    const std::u16string withHeh = std::u16string(infinitive) + u'ه';
    return dictionary.contains(withNoon) && dictionary.contains(withHeh);
}

// The letters of the duel keyboard's first layer (assets/scenes/GameScene.json has one key for each):
// every start letter of a chain is one of them.
constexpr View kKeyboardLetters = u"آابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی";
// The first layer and the second (the hamza forms ء أ ؤ ئ). A word with any other letter (إ, ى) could
// be played by the computer or offered as a hint, yet never typed by the player.
constexpr View kTypedLetters = u"آابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهیءأؤئ";

// The next side could not answer: the word hands on no letter of the first layer.
bool IsDeadEnd(View w) {
    const char16_t next = Rules::HandOnLetter(w);
    return next == 0 || kKeyboardLetters.find(next) == View::npos;
}

bool HasLetterWithoutKey(View w) { return w.find_first_not_of(kTypedLetters) != View::npos; }

class Filter {
public:
    explicit Filter(const std::vector<std::u16string>& words) : words_(words) {
        dictionary_.reserve(words_.size());
        for (const std::u16string& w : words_) dictionary_.insert(w);
        FindVerbStems();
    }

    bool Has(View w) const { return dictionary_.contains(w); }

    bool IsGeneratedInfinitiveForm(View w) const { return IsInfinitiveTwin(w, dictionary_); }

    // Another entry followed by one or more inflection suffixes (کتاب + ها + ی + مان).
    bool IsInflected(View w) {
        if (const auto it = inflected_.find(w); it != inflected_.end()) return it->second;
        bool result = false;
        for (const View s : kInflectionSuffixes) {
            if (!w.ends_with(s) || w.size() < s.size() + kMinBaseLength) continue;
            const View base = w.substr(0, w.size() - s.size());
            if (Has(base) || IsInflected(base)) {
                result = true;
                break;
            }
        }
        inflected_.emplace(w, result);
        return result;
    }

    bool IsConjugation(View w) const {
        for (const View e : kPersonEndings) {
            if (w.size() > e.size() && w.ends_with(e) &&
                verbStems_.contains(w.substr(0, w.size() - e.size()))) {
                return true;
            }
        }
        return false;
    }

    bool IsPrefixedVerb(View w) const {
        if (w.size() < 2 || (w[0] != u'ب' && w[0] != u'ن')) return false;
        const View rest = w.substr(1);
        return verbStems_.contains(rest) || IsConjugation(rest);
    }

    // The dictionary has a few hamza spellings only in the plural (تأثیرات, تأسیسات) beside the hamza-less
    // spelling as a word of its own (تاثیر). Those are words as well: `w` with one ا, و or ی after its first
    // letter written أ, ؤ or ئ, missing from the dictionary, whose plural in ها or ات it lists. Possessives
    // and the yeh ending are not enough: رأ (رأی) and رؤی (رؤیت) are no words.
    std::vector<std::u16string> HamzaSpellingsListedOnlyInPlural(View w) const {
        std::vector<std::u16string> found;
        if (w.find_first_of(kHamzaForms) != View::npos) return found;
        for (size_t i = 1; i < w.size(); ++i) {
            const size_t plain = kPlainOfHamza.find(w[i]);
            if (plain == View::npos) continue;
            std::u16string spelling(w);
            spelling[i] = kHamzaForms[plain];
            if (Has(spelling)) continue;
            if (Has(spelling + u"ها") || Has(spelling + u"ات")) found.push_back(std::move(spelling));
        }
        return found;
    }

private:
    static constexpr View kPlainOfHamza = u"اوی";
    static constexpr View kHamzaForms = u"أؤئ";

    void FindVerbStems() {
        std::unordered_map<View, uint8_t> endings;  // stem -> bit set of the person endings seen
        for (const View w : dictionary_) {
            for (size_t i = 0; i < kPersonEndings.size(); ++i) {
                const View e = kPersonEndings[i];
                if (w.size() > e.size() && w.ends_with(e))
                    endings[w.substr(0, w.size() - e.size())] |= 1u << i;
            }
        }
        for (const auto& [stem, mask] : endings) {
            if (std::popcount(mask) >= kVerbStemEndings) verbStems_.insert(stem);
        }
    }

    const std::vector<std::u16string>& words_;
    std::unordered_set<View> dictionary_;
    std::unordered_set<View> verbStems_;
    std::unordered_map<View, bool> inflected_;
};

}  // namespace

std::vector<std::u16string> ReadHunspellDictionary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read dictionary " + path);
    std::vector<std::u16string> words;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (const size_t cut = line.find_first_of("/\t"); cut != std::string::npos) line.resize(cut);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (first) {
            first = false;
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) continue;
        }
        if (!line.empty()) words.push_back(Engine::Utf8ToUtf16(line));
    }
    return words;
}

WordFilterResult FilterBaseWords(const std::vector<std::u16string>& dictionary) {
    std::vector<std::u16string> words = dictionary;
    for (std::u16string& w : words) {
        for (char16_t& c : w) {
            if (c == kAlefMaksura) c = kPersianYeh;
        }
    }
    Filter filter(words);

    WordFilterResult result;
    std::unordered_set<View> seen;
    std::unordered_set<std::u16string> hamzaSpellings;
    for (const std::u16string& word : words) {
        const View w = word;
        if (!seen.insert(w).second) continue;
        if (w.find(kZeroWidthNonJoiner) != View::npos) {
            ++result.withJoiner;
            continue;
        }
        if (w.size() < kMinBaseLength) {
            ++result.oneLetter;
            continue;
        }
        if (filter.IsGeneratedInfinitiveForm(w)) {
            ++result.infinitiveTwins;
            continue;
        }
        size_t* reason = nullptr;
        if (!IsInfinitive(w)) {
            if (filter.IsInflected(w)) {
                reason = &result.inflected;
            } else if (filter.IsConjugation(w)) {
                reason = &result.conjugated;
            } else if (filter.IsPrefixedVerb(w)) {
                reason = &result.prefixedVerb;
            }
        }
        if (reason) {
            // کارت, بدن, درد look like forms, yet the dictionary pluralises them: they are words.
            if (!filter.Has(word + u"ها")) {
                ++*reason;
                continue;
            }
            ++result.rescued;
        }
        if (IsDeadEnd(w)) {
            ++result.deadEnds;
            continue;
        }
        if (HasLetterWithoutKey(w)) {
            ++result.withoutKey;
            continue;
        }
        result.kept.push_back(word);
        for (std::u16string& spelling : filter.HamzaSpellingsListedOnlyInPlural(w)) {
            if (IsDeadEnd(spelling) || !hamzaSpellings.insert(spelling).second) continue;
            ++result.hamzaSpellings;
            result.kept.push_back(std::move(spelling));
        }
    }
    return result;
}

}  // namespace Brenvo::Tools
