/*
 * Reads sprites.json into name lookups, then turns names into pixels on demand. LoadSurface
 * decodes a file and brings it to the asked size as ARGB8888; Texture uploads that result and
 * keeps it per name and size. The cache serves one renderer at a time, so a call with a different
 * one empties it first.
 */
#include "render/SpriteLibrary.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Paths.h"

namespace Render {
namespace {
// Counts failed entries as well as real textures. Reaching it destroys the whole cache, so callers
// must ask Texture again for each use instead of holding on to the pointer.
constexpr size_t kMaxTextures = 512;
}  // namespace

void SurfaceDeleter::operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }

SpriteLibrary::SpriteLibrary(std::string spritesDir)
    : dir_(spritesDir.empty() ? Engine::Paths::Asset("sprites") : std::move(spritesDir)) {
    const std::string path = dir_ + "/sprites.json";
    std::ifstream in(path);
    if (!in) {
        Engine::Log::Warning("[Render] no sprite catalogue at " + path);
        return;
    }
    try {
        const nlohmann::json doc = nlohmann::json::parse(in);
        // A missing "sprites" or "file" throws and drops the whole catalogue, while a missing
        // width or height just becomes 0.
        for (const auto& [name, entry] : doc.at("sprites").items()) {
            sprites_[name] = {entry.at("file").get<std::string>(), entry.value("width", 0),
                              entry.value("height", 0)};
        }
        if (doc.contains("groups")) {
            for (const auto& [name, members] : doc.at("groups").items()) {
                groups_[name] = members.get<std::vector<std::string>>();
            }
        }
    } catch (const nlohmann::json::exception& e) {
        Engine::Log::Warning("[Render] broken sprite catalogue " + path + ": " + e.what());
        // Entries read before the error are dropped too, so the library is either complete or
        // empty.
        sprites_.clear();
        groups_.clear();
    }
}

SpriteLibrary::~SpriteLibrary() { ClearTextures(); }

// The pointer stays good for the library's lifetime, because the map is not changed after
// construction.
const SpriteInfo* SpriteLibrary::Find(std::string_view name) const {
    const auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : &it->second;
}

std::vector<std::string> SpriteLibrary::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, info] : sprites_) names.push_back(name);
    return names;
}

std::vector<std::string> SpriteLibrary::Group(std::string_view group) const {
    const auto it = groups_.find(group);
    return it == groups_.end() ? std::vector<std::string>{} : it->second;
}

// Remembers the name alone, so a second problem with the same sprite, even a different one, stays
// out of the log.
void SpriteLibrary::WarnOnce(std::string_view name, const std::string& why) {
    if (std::find(warned_.begin(), warned_.end(), name) != warned_.end()) return;
    warned_.emplace_back(name);
    Engine::Log::Warning("[Render] sprite \"" + std::string(name) + "\": " + why);
}

SurfacePtr SpriteLibrary::LoadSurface(std::string_view name, int width, int height) {
    const SpriteInfo* info = Find(name);
    if (info == nullptr) {
        WarnOnce(name, "not in the catalogue");
        return nullptr;
    }
    // Each side falls back on its own and the aspect ratio is not kept: for a native 64x32, a
    // request of 128x0 gives 128x32. If the catalogue has no size either, the side stays 0 and the
    // rescale below is skipped.
    if (width <= 0) width = info->width;
    if (height <= 0) height = info->height;
    const std::string path = dir_ + "/" + info->file;
    const bool svg = info->file.size() > 4 && info->file.compare(info->file.size() - 4, 4, ".svg") == 0;

    SDL_Surface* loaded = nullptr;
    if (svg) {
        SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
        if (rw != nullptr) {
            // Drawing the SVG straight at the target size avoids a blurry rescale. The loader
            // leaves the stream open, so it is closed here whether or not loading worked.
            loaded = IMG_LoadSizedSVG_RW(rw, width, height);
            SDL_RWclose(rw);
        }
    } else {
        loaded = IMG_Load(path.c_str());
    }
    if (loaded == nullptr) {
        WarnOnce(name, "cannot load " + path + ": " + IMG_GetError());
        return nullptr;
    }
    // The conversion makes a new surface, so the decoded one is freed at once, even when the
    // conversion failed.
    SurfacePtr surface(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0));
    SDL_FreeSurface(loaded);
    if (!surface) return nullptr;
    if (width > 0 && height > 0 && (surface->w != width || surface->h != height)) {
        SurfacePtr scaled(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!scaled) return nullptr;
        // Copies colour and alpha unchanged. Blending onto the empty, transparent target would
        // multiply the colours by their alpha and darken soft edges when the picture is drawn
        // later.
        SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_NONE);
        SDL_BlitScaled(surface.get(), nullptr, scaled.get(), nullptr);
        surface = std::move(scaled);
    }
    SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_BLEND);
    return surface;
}

SDL_Texture* SpriteLibrary::Texture(SDL_Renderer* renderer, std::string_view name, int width, int height) {
    if (renderer == nullptr) return nullptr;
    if (renderer != textureOwner_) {
        ClearTextures();
        textureOwner_ = renderer;
    }
    // The key holds the size as requested, so 0x0 and the same native size spelled out are two
    // entries.
    auto key = std::make_tuple(std::string(name), width, height);
    if (const auto it = textures_.find(key); it != textures_.end()) return it->second;
    // Animated sizes would otherwise keep adding textures; starting over now and then is cheap.
    if (textures_.size() >= kMaxTextures) ClearTextures(), textureOwner_ = renderer;
    SDL_Texture* texture = nullptr;
    if (SurfacePtr surface = LoadSurface(name, width, height)) {
        texture = SDL_CreateTextureFromSurface(renderer, surface.get());
        if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    textures_.emplace(std::move(key), texture);  // a failure is cached too: one warning, no retries per frame
    return texture;
}

void SpriteLibrary::ClearTextures() {
    for (auto& [key, texture] : textures_) {
        if (texture != nullptr) SDL_DestroyTexture(texture);
    }
    textures_.clear();
    // With no owner, the next Texture call adopts whichever renderer it is given.
    textureOwner_ = nullptr;
}

}  // namespace Render
