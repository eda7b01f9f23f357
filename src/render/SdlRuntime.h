#pragma once
// Brings up the SDL pieces that drawing and sound need (video or audio subsystems, fonts, images) and
// takes them down again. Instances may nest: each takes only what it brought up.

namespace Render {

class SdlRuntime {
public:
    enum Part : unsigned { Fonts = 0, Video = 1, Audio = 2 };

    // Fonts and images are always initialised; `parts` adds video and/or audio.
    explicit SdlRuntime(unsigned parts = Fonts);
    ~SdlRuntime();
    SdlRuntime(const SdlRuntime&) = delete;
    SdlRuntime& operator=(const SdlRuntime&) = delete;

    // False when a requested part failed to start; the reason is in the log.
    bool Ok() const { return ok_; }

private:
    unsigned subsystems_ = 0;
    bool ttf_ = false;
    bool ok_ = true;
};

}  // namespace Render
