/*
 * Holds the settings as one JSON object in memory, shared by the whole process and guarded by one
 * mutex. Each accessor locks the store, lets EnsureLoaded read the file if needed, then works on
 * the object; changes end in Save, which writes the entire object. Reads check the stored type and
 * fall back instead of converting.
 */
#include "engine/Prefs.h"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/AtomicFile.h"
#include "engine/Log.h"
#include "engine/Paths.h"

namespace Engine {
namespace {

struct Store {
    std::mutex mutex;
    bool loaded = false;
    nlohmann::json values = nlohmann::json::object();
};

// A function-local static is built on first use, so settings can be used even while other globals
// are being initialised.
Store& S() {
    static Store store;
    return store;
}

// The caller must hold s.mutex, as with Save; neither locks it, and locking a std::mutex twice in
// one thread is undefined.
void EnsureLoaded(Store& s) {
    if (s.loaded) return;
    // Set before reading, so a missing or unreadable file is tried once and not on every access.
    s.loaded = true;
    s.values = nlohmann::json::object();
    const std::string path = Prefs::FilePath();
    std::string content;
    if (!ReadWholeFile(path, content)) return;
    try {
        auto j = nlohmann::json::parse(content);
        // Valid JSON of another kind, such as [1, 2], takes the same path as a syntax error,
        // because the accessors need an object.
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        s.values = std::move(j);
    } catch (const std::exception& e) {
        // Keep the unreadable file for inspection instead of overwriting it on the next change.
        const std::string aside = path + ".unreadable";
        std::error_code ec;
        // The error_code overload does not throw, so a failed move cannot escape from this
        // handler.
        std::filesystem::rename(path, aside, ec);
        Log::Error("[Prefs] " + path + " is unreadable (" + e.what() + "); moved to " + aside +
                   ", starting empty");
    }
}

// A failure is logged and the new value stays in memory, so later reads still see it. The try also
// covers dump, which throws on strings that are not valid UTF-8.
void Save(Store& s) {
    try {
        WriteFileAtomically(Prefs::FilePath(), s.values.dump(1));
    } catch (const std::exception& e) {
        Log::Error(std::string("[Prefs] ") + e.what());
    }
}

}  // namespace

std::string Prefs::FilePath() { return Paths::PersistentDataPath() + "/prefs.json"; }

bool Prefs::HasKey(const std::string& key) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    return s.values.contains(key);
}

std::optional<std::string> Prefs::TryGetString(const std::string& key) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    auto it = s.values.find(key);
    if (it == s.values.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string Prefs::GetString(const std::string& key, const std::string& fallback) {
    return TryGetString(key).value_or(fallback);
}

void Prefs::SetString(const std::string& key, const std::string& value) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    s.values[key] = value;
    Save(s);
}

int Prefs::GetInt(const std::string& key, int fallback) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    auto it = s.values.find(key);
    if (it == s.values.end() || !it->is_number_integer()) return fallback;
    return it->get<int>();
}

void Prefs::SetInt(const std::string& key, int value) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    s.values[key] = value;
    Save(s);
}

float Prefs::GetFloat(const std::string& key, float fallback) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    auto it = s.values.find(key);
    // An integer stored by SetInt gives the fallback here. SetFloat(key, 2) survives a reload
    // because the number is written as 2.0.
    if (it == s.values.end() || !it->is_number_float()) return fallback;
    return it->get<float>();
}

void Prefs::SetFloat(const std::string& key, float value) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    // JSON has no NaN or infinity and the library would write null, so such values are stored as
    // 0.0.
    s.values[key] = std::isfinite(value) ? static_cast<double>(value) : 0.0;
    Save(s);
}

void Prefs::DeleteKey(const std::string& key) {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    // Removing an absent key does not touch the disk.
    if (s.values.erase(key) > 0) Save(s);
}

void Prefs::DeleteAll() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    s.values = nlohmann::json::object();
    Save(s);
}

std::vector<std::string> Prefs::Keys() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    std::vector<std::string> keys;
    // The library's default object type is sorted, so the keys come out in that order and not in
    // order of insertion.
    for (auto& [k, v] : s.values.items()) keys.push_back(k);
    return keys;
}

void Prefs::Reload() {
    Store& s = S();
    std::lock_guard lock(s.mutex);
    // The file is read at the next access, when EnsureLoaded also discards the values held in
    // memory.
    s.loaded = false;
}

}  // namespace Engine
