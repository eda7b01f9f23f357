#include "render/FontLibrary.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "engine/Log.h"
#include "engine/Paths.h"

namespace Render {

FontLibrary::FontLibrary(std::string fontsDir)
    : dir_(fontsDir.empty() ? Engine::Paths::Asset("fonts") : std::move(fontsDir)) {}

FontLibrary::~FontLibrary() {
    for (auto& [key, font] : fonts_) {
        if (font != nullptr) TTF_CloseFont(font);
    }
}

TTF_Font* FontLibrary::Get(FontFace face, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 1000);
    const auto key = std::make_pair(face, pixelSize);
    if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second;

    const std::string path = dir_ + (face == FontFace::Bold ? "/Bold.ttf" : "/Regular.ttf");
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    if (font == nullptr && !warned_) {
        warned_ = true;
        Engine::Log::Error("[Render] cannot open font " + path + ": " + TTF_GetError());
    }
    if (font != nullptr) {
        // Light hinting keeps Persian joins smooth at small sizes.
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    }
    fonts_[key] = font;  // a failure is remembered too, so it is not retried every frame
    return font;
}

}  // namespace Render
