/*
 * Gives the engine its contact with the machine through static functions over file-level state. A
 * back key press is stored as pending, InputBeginFrame moves it into the frame that starts, and
 * EndFrame clears it, so the frame loop must call both around the code that reads it. The device
 * id is read from disk on each call, while the other settings last as long as the process.
 */
#include "engine/Platform.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "engine/AtomicFile.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Runtime.h"

extern char** environ;

namespace Engine {
namespace {

// Guards openUrlHandler and makes reading or creating the device id one step, so two threads
// cannot generate different ids at once. The back key flags are not covered by it.
std::mutex platformMutex;
std::function<void(const std::string&)> openUrlHandler;
std::atomic<int> vibrations{0};
std::atomic<bool> runInBackground{false};
bool backPending = false;
bool backThisFrame = false;
bool backHeld = false;

bool IsDeviceId(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
            return false;
    return true;
}

}  // namespace

std::string Platform::DeviceUniqueIdentifier() {
    std::lock_guard lock(platformMutex);
    const std::string path = Paths::PersistentDataPath() + "/device_id";
    std::string stored;
    // Trailing whitespace is trimmed before the check, so an id followed by a newline still
    // counts. Content that fails the check is replaced by a new id.
    if (ReadWholeFile(path, stored)) {
        while (!stored.empty() && std::isspace(static_cast<unsigned char>(stored.back()))) stored.pop_back();
        if (IsDeviceId(stored)) return stored;
    }
    std::random_device random;
    static const char* hex = "0123456789abcdef";
    std::string id;
    // The low four bits of each random value pick one digit: 0x2B gives 0xB, hence 'b'.
    for (int i = 0; i < 32; ++i) id.push_back(hex[random() & 0xF]);
    try {
        WriteFileAtomically(path, id);
    } catch (const std::exception& e) {
        Log::Error(std::string("[Platform] ") + e.what());
    }
    return id;
}

std::string Platform::DeviceModel() {
    std::string model;
    std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
    if (in) std::getline(in, model);
    if (model.empty()) {
        utsname u{};
        if (uname(&u) == 0) model = std::string(u.sysname) + " " + u.machine;
    }
    return model.empty() ? "Desktop" : model;
}

void Platform::Vibrate() {
    ++vibrations;
    Log::Info("[Platform] vibrate");
}

int Platform::VibrationCount() { return vibrations.load(); }

void Platform::Quit() {
    // TryCurrent returns null without a runtime, so quitting is then a no-op instead of an
    // exception.
    if (Runtime* rt = Runtime::TryCurrent()) rt->quitRequested = true;
}

bool Platform::OpenURL(const std::string& url) {
    const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    if (!web) {
        Log::Warning("[Platform] refused to open an address that is not http(s): " + url);
        return false;
    }
    std::function<void(const std::string&)> handler;
    {
        // The handler is copied under the lock and called after its release, so it may itself call
        // functions that take platformMutex.
        std::lock_guard lock(platformMutex);
        handler = openUrlHandler;
    }
    if (handler) {
        handler(url);
        return true;
    }
    // No shell: the address is one argument of xdg-open and cannot run anything else.
    pid_t pid = 0;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        Log::Warning("[Platform] cannot start xdg-open for " + url);
        return false;
    }
    // A detached thread collects the exit status, so the child does not stay a zombie and the
    // caller does not wait. The result true means that xdg-open started, not that a page opened.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

void Platform::SetOpenUrlHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(platformMutex);
    openUrlHandler = std::move(handler);
}

void Platform::SetRunInBackground(bool run) { runInBackground = run; }
bool Platform::RunInBackground() { return runInBackground.load(); }

bool Input::GetBackKeyDown() { return backThisFrame; }
// Including backThisFrame lets a press without a hold read as down for its one frame.
bool Input::GetBackKey() { return backHeld || backThisFrame; }
void Input::SetBackKeyHeld(bool held) { backHeld = held; }
void Input::PressBackKey() { backPending = true; }
void Input::EndFrame() { backThisFrame = false; }
void InputBeginFrame() {
    backThisFrame = backPending;
    backPending = false;
}

}  // namespace Engine
