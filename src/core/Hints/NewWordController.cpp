/*
 * Sends rejected words together with those still stored from earlier failures, and empties the
 * store on success. On failure the new words are appended to the store for the next report.
 * Storage is a JSON array of UTF-8 texts, converted to UTF-16 in memory.
 */
#include "core/Hints/NewWordController.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "api/ApiRequests/WordsApiRequests.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/Strings.h"

namespace Brenvo::Controllers {

NewWordController* NewWordController::Instance = nullptr;

namespace {

using Words = std::vector<std::u16string>;

// Throws on malformed JSON, on a value that is not an array and on an entry that is not a text;
// AddNotExistWordAsync catches and logs this.
Words StoredWords() {
    const std::string text = Engine::Prefs::GetString(NewWordController::StoreKey, "[]");
    const nlohmann::json j = nlohmann::json::parse(text);
    if (!j.is_array()) throw std::runtime_error(std::string(NewWordController::StoreKey) + " is not a list");
    Words out;
    for (const auto& w : j) out.push_back(Engine::Utf8ToUtf16(w.get<std::string>()));
    return out;
}

void StoreWords(const Words& words) {
    nlohmann::json j = nlohmann::json::array();
    for (const auto& w : words) j.push_back(Engine::Utf16ToUtf8(w));
    Engine::Prefs::SetString(NewWordController::StoreKey, j.dump());
}

// The stored list with the new words appended; nothing when one of them is already there.
std::optional<Words> WithNew(Words list, const Words& added) {
    for (const auto& w : added) {
        // The search covers words appended in this same loop, so a repeat within the new words
        // also yields nothing: stored [a] with added [b, b] gives nullopt.
        if (std::find(list.begin(), list.end(), w) != list.end()) return std::nullopt;
        list.push_back(w);
    }
    return list;
}

}  // namespace

void NewWordController::Awake() { Instance = this; }

void NewWordController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void NewWordController::AddNotExistWord(std::vector<std::u16string> word) {
    // The words are a parameter, not a capture: a coroutine keeps its parameters in its own frame,
    // while captures would die with the temporary lambda.
    Engine::Spawn([](Words words) -> Engine::Task<void> { co_await AddNotExistWordAsync(std::move(words)); }(
                                      std::move(word)),
                  "NewWordController.AddNotExistWord");
}

Engine::Task<bool> NewWordController::AddNotExistWordAsync(std::vector<std::u16string> word) {
    bool sent = false;
    bool failed = false;
    try {
        const std::optional<Words> list = WithNew(StoredWords(), word);
        if (!list) co_return false;
        if (list->empty()) co_return true;  // nothing waits to be reported
        sent = co_await ApiRequests::WordsApiRequests::AddNotExistsWords(*list);
        if (sent) {
            StoreWords({});
            co_return true;
        }
        failed = true;
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[NewWordController] ") + e.what());
        failed = true;
    }
    if (failed) {
        // Kept for the next report.
        try {
            // Reads the store again, since it may have changed while the request was awaited.
            // Storage errors are only logged, so the caller still gets false.
            if (const auto list = WithNew(StoredWords(), word)) StoreWords(*list);
        } catch (const std::exception& e) {
            Engine::Log::Warning(std::string("[NewWordController] ") + e.what());
        }
    }
    co_return false;
}

}  // namespace Brenvo::Controllers
