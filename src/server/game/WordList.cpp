/*
 * Turns text into a word list without duplicates and decides which list is current. WordSource
 * settles on one list when built, then swaps in a published one whose id differs from the id in
 * use. Current reads the database itself, while Loaded only hands out the list and tells one
 * caller to run Recheck. Lists are shared and constant, so a swap replaces a pointer under mutex_
 * and holders of the old list keep it.
 */
#include "server/game/WordList.h"

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "server/storage/Database.h"
#include "server/storage/Statement.h"
#include "text/Utf8.h"
#include "wordrules/WordText.h"

namespace BrenvoServer::Game {

namespace {

constexpr std::chrono::seconds RecheckEvery{5};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the word list " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

WordList::WordList(const std::vector<std::string>& words) {
    std::vector<std::u16string> list;
    list.reserve(words.size());
    std::unordered_set<std::u16string> seen;
    for (const auto& word : words) {
        std::u16string trimmed(Brenvo::Rules::Trim(Brenvo::Text::Utf8ToUtf16(word)));
        // insert copies the word, which leaves `trimmed` free to be moved. The first of equal
        // words keeps its place: " cat", "dog", "cat" become "cat", "dog".
        if (!trimmed.empty() && seen.insert(trimmed).second) list.push_back(std::move(trimmed));
    }
    words_ = Brenvo::Rules::WordList(std::move(list));
}

bool WordList::Contains(std::string_view word) const {
    return words_.Contains(Brenvo::Text::Utf8ToUtf16(word));
}

WordList WordList::FromText(std::string_view text) {
    // The byte order mark and leading white space go first, because the first byte left decides
    // the format: '[' means JSON, anything else one word per line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
        text.remove_prefix(1);
    const std::string_view body = text;
    std::vector<std::string> words;
    if (!body.empty() && body.front() == '[') {
        const auto doc = nlohmann::json::parse(body, nullptr, false);
        if (doc.is_discarded() || !doc.is_array())
            throw std::runtime_error("the word list is not a JSON array");
        for (const auto& item : doc) {
            if (!item.is_string()) throw std::runtime_error("the word list holds something other than words");
            words.push_back(item.get<std::string>());
        }
    } else {
        std::istringstream lines{std::string(body)};
        std::string line;
        while (std::getline(lines, line)) words.push_back(line);
    }
    return WordList(words);
}

WordSource::WordSource(std::string wordsFile, Storage::Database* db, std::string defaultFile)
    : wordsFile_(std::move(wordsFile)), db_(db), defaultFile_(std::move(defaultFile)) {
    // A named file that cannot be loaded throws out of the constructor, whereas a bad default file
    // leaves an empty list, so list_ is not null once the object exists.
    if (!wordsFile_.empty()) {
        list_ = std::make_shared<const WordList>(WordList::FromText(ReadFile(wordsFile_)));
        origin_ = wordsFile_;
        return;
    }
    LoadPublished(true);
    if (list_) return;
    try {
        list_ = std::make_shared<const WordList>(WordList::FromText(ReadFile(defaultFile_)));
        origin_ = defaultFile_;
    } catch (const std::exception& e) {
        std::cerr << "rtc: warning: " << e.what() << "; every word will be refused until a list is published"
                  << std::endl;
        list_ = std::make_shared<const WordList>();
        origin_ = "no list";
    }
}

void WordSource::LoadPublished(bool force) {
    if (!db_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - checkedAt_ < RecheckEvery) return;
    // Set before the read, so a failed read also waits five seconds for its next try.
    checkedAt_ = now;
    if (auto newer = ReadNewer(publishedId_)) Adopt(std::move(*newer));
}

std::optional<WordSource::Published> WordSource::ReadNewer(int64_t known) const {
    try {
        int64_t id = 0;
        std::string wordsJson;
        {
            // The lock covers the queries only; the words are parsed after its release.
            auto lock = db_->Lock();
            auto newest = db_->Prepare("SELECT id FROM word_lists ORDER BY id DESC LIMIT 1");
            if (!newest.Step()) return std::nullopt;
            id = newest.Int(0);
            // Another id counts as newer even when it is lower: with 7 in use and row 7 deleted, 6
            // is loaded. An empty table keeps the list in use.
            if (id == known) return std::nullopt;
            auto words = db_->Prepare("SELECT words_json FROM word_lists WHERE id = ?1");
            if (!words.Bind(1, id).Step()) return std::nullopt;
            wordsJson = words.Text(0);
        }
        return Published{id, std::make_shared<const WordList>(WordList::FromText(wordsJson))};
    } catch (const std::exception& e) {
        std::cerr << "rtc: warning: the published word list could not be read: " << e.what() << std::endl;
        return std::nullopt;
    }
}

void WordSource::Adopt(Published published) {
    list_ = std::move(published.list);
    publishedId_ = published.id;
    origin_ = "published list " + std::to_string(published.id);
}

std::shared_ptr<const WordList> WordSource::Current() {
    std::lock_guard lock(mutex_);
    if (wordsFile_.empty()) LoadPublished(false);
    return list_;
}

std::shared_ptr<const WordList> WordSource::Loaded(bool& recheck) {
    std::lock_guard lock(mutex_);
    recheck = wordsFile_.empty() && db_ && !rechecking_ &&
              std::chrono::steady_clock::now() - checkedAt_ >= RecheckEvery;
    // Further calls get false until Recheck clears this flag, so a caller that gets true must run
    // Recheck, or Loaded will not ask again.
    if (recheck) rechecking_ = true;
    return list_;
}

void WordSource::Recheck() {
    int64_t known = 0;
    {
        std::lock_guard lock(mutex_);
        known = publishedId_;
    }
    // Needs a database, which Loaded has tested before asking for a recheck. The read runs without
    // mutex_, so Loaded can still answer meanwhile.
    auto newer = ReadNewer(known);
    std::lock_guard lock(mutex_);
    rechecking_ = false;
    checkedAt_ = std::chrono::steady_clock::now();
    // Current may have adopted the same list during the read; then nothing is left to swap.
    if (newer && newer->id != publishedId_) Adopt(std::move(*newer));
}

std::string WordSource::Origin() const {
    std::lock_guard lock(mutex_);
    return origin_;
}

}  // namespace BrenvoServer::Game
