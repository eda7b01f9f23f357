#pragma once
// Services of the device: its identity, vibration, quitting, the browser, the hardware back key and
// running in the background.

#include <functional>
#include <string>

namespace Engine {

class Platform {
public:
    // 32 lowercase hex characters, generated once per data folder and kept in "<data folder>/device_id".
    static std::string DeviceUniqueIdentifier();
    static std::string DeviceModel();

    static void Vibrate();
    static int VibrationCount();  // the window shakes the screen while this grows

    // Asks the application to quit: the loop ends after the current frame.
    static void Quit();

    // Opens an http(s) address in the browser (xdg-open, without a shell). Other schemes are refused
    // and logged. Tests may install a handler to see the addresses instead.
    static bool OpenURL(const std::string& url);
    static void SetOpenUrlHandler(std::function<void(const std::string&)> handler);

    static void SetRunInBackground(bool run);
    static bool RunInBackground();
};

// Input that the window (or a script or test) feeds in before a frame.
class Input {
public:
    // True during the frame after PressBackKey (the hardware back key; Escape in the window).
    static bool GetBackKeyDown();
    static void PressBackKey();
    // While the key stays down (the window sets this on key down and clears it on key up).
    static bool GetBackKey();
    static void SetBackKeyHeld(bool held);
    static void EndFrame();  // called by the runtime at the end of each frame
};

}  // namespace Engine
