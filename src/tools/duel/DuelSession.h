#pragma once
// One duel in the terminal: the real duel screen runs headless; the session shows the board after
// every move and plays the player's side from standard input, or with the hint search (autoplay, on
// the virtual clock). Ends with the line "result: win" or "result: lose".

#include <iosfwd>
#include <string>

#include "scenedata/Intent.h"

namespace Brenvo::Tools {

class DuelSession {
public:
    DuelSession(std::ostream& out, bool autoplay);
    // Runs the duel to its end; returns true when the player won. Throws std::runtime_error when the
    // duel cannot start.
    bool Run(const DataHolder::Intent& intent);

private:
    struct View;
    bool RunAutoplay(View& view);
    bool RunInteractive(View& view);

    std::ostream& out_;
    bool autoplay_;
};

}  // namespace Brenvo::Tools
