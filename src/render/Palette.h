#pragma once
// The game's colours, in one place so the renderer's own drawing (focus rings, switches, bare sliders,
// the bars around the screen) matches the scene files, which use the same set: deep navy screens,
// cream cards with dark text, saffron for what the player presses, slate for the way back, blue for the
// player's side of a duel and coral for the opponent's.

#include <cstdint>

namespace Render {

struct Colour {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    constexpr Colour WithAlpha(uint8_t alpha) const { return {r, g, b, alpha}; }
    constexpr bool operator==(const Colour&) const = default;
};

namespace Palette {

inline constexpr Colour Background{31, 43, 71};       // #1f2b47, the screen behind everything
inline constexpr Colour BackgroundLight{51, 65, 95};  // #33415f, panels and tracks laid on it
inline constexpr Colour Card{255, 250, 240};          // #fffaf0, cards and message boxes
inline constexpr Colour Primary{244, 162, 54};        // #f4a236, buttons and what has the focus
inline constexpr Colour PrimaryDark{196, 124, 34};    // pressed buttons, button shadows
inline constexpr Colour Secondary{108, 122, 153};     // #6c7a99, close and back buttons
inline constexpr Colour Mine{79, 107, 237};           // #4f6bed, the player's side of a duel
inline constexpr Colour Opponent{239, 131, 84};       // #ef8354, the other side
inline constexpr Colour Accent{255, 209, 102};        // #ffd166, coins, hints, rewards
inline constexpr Colour Success{46, 157, 107};        // #2e9d6b
inline constexpr Colour Danger{242, 159, 61};
inline constexpr Colour Error{217, 83, 79};  // #d9534f
inline constexpr Colour Info{91, 141, 239};  // #5b8def
inline constexpr Colour Account{157, 129, 230};
inline constexpr Colour Text{255, 255, 255};       // text on dark and coloured surfaces
inline constexpr Colour TextMuted{200, 208, 232};  // #c8d0e8
inline constexpr Colour TextDark{43, 43, 58};      // #2b2b3a, text on cream cards
inline constexpr Colour Disabled{108, 122, 153};
inline constexpr Colour Shadow{0, 0, 0, 90};
inline constexpr Colour Placeholder{255, 0, 255};  // a picture that could not be loaded

}  // namespace Palette
}  // namespace Render
