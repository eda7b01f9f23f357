#pragma once
// The game's colours, in one place so every screen draws from the same set: deep lapis backgrounds,
// turquoise for what the player presses, saffron for rewards, cream cards with dark text.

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

inline constexpr Colour Background{20, 33, 61};        // the screen behind everything
inline constexpr Colour BackgroundLight{31, 51, 92};   // panels laid on the background
inline constexpr Colour Card{248, 244, 236};           // cream cards and message boxes
inline constexpr Colour Primary{46, 196, 182};         // buttons, the player's side
inline constexpr Colour PrimaryDark{26, 142, 132};     // pressed buttons, button shadows
inline constexpr Colour Accent{255, 183, 3};           // coins, stars, rewards
inline constexpr Colour Opponent{239, 131, 84};        // the other side of a duel
inline constexpr Colour Success{82, 183, 136};
inline constexpr Colour Danger{244, 162, 97};
inline constexpr Colour Error{230, 57, 70};
inline constexpr Colour Info{78, 168, 222};
inline constexpr Colour Account{157, 129, 230};
inline constexpr Colour Text{255, 255, 255};           // text on dark and coloured surfaces
inline constexpr Colour TextMuted{184, 193, 217};
inline constexpr Colour TextDark{27, 27, 47};          // text on cream cards
inline constexpr Colour Disabled{120, 128, 150};
inline constexpr Colour Shadow{0, 0, 0, 90};
inline constexpr Colour Placeholder{255, 0, 255};      // a picture that could not be loaded

}  // namespace Palette
}  // namespace Render
