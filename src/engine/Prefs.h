#pragma once
// The stored settings: a persistent string key/value store, one file per data folder
// ("<data folder>/prefs.json"). Every change is written at once through a temporary file that is
// renamed over the old one, so a crash never leaves half a file.

#include <optional>
#include <string>
#include <vector>

namespace Engine {

class Prefs {
public:
    static bool HasKey(const std::string& key);
    static std::string GetString(const std::string& key, const std::string& fallback = "");
    static std::optional<std::string> TryGetString(const std::string& key);
    static void SetString(const std::string& key, const std::string& value);
    static int GetInt(const std::string& key, int fallback = 0);
    static void SetInt(const std::string& key, int value);
    static float GetFloat(const std::string& key, float fallback = 0);
    static void SetFloat(const std::string& key, float value);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static std::vector<std::string> Keys();

    // Forgets what is in memory and reads the file again (a restart, for tests).
    static void Reload();
    static std::string FilePath();
};

}  // namespace Engine
