#pragma once
// The game's pictures by name: the catalogue sprites.json (name -> file and native size, plus named
// groups such as avatars or a sticker pack) and the pictures themselves, rasterised at the size they
// are drawn (SVG stays sharp at any scale).

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace Render {

struct SpriteInfo {
    std::string file;  // relative to the sprites folder
    int width = 0;     // native size in design units
    int height = 0;
};

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const;
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

class SpriteLibrary {
public:
    // `spritesDir` defaults to the assets' sprites folder. Reads the catalogue at once; a missing or broken
    // catalogue is logged and leaves the library empty.
    explicit SpriteLibrary(std::string spritesDir = "");
    ~SpriteLibrary();
    SpriteLibrary(const SpriteLibrary&) = delete;
    SpriteLibrary& operator=(const SpriteLibrary&) = delete;

    const SpriteInfo* Find(std::string_view name) const;
    std::vector<std::string> Names() const;
    // The sprite names of a group in catalogue order ("avatars", "moods", "stickers.faces", ...).
    std::vector<std::string> Group(std::string_view group) const;

    // The picture at width x height pixels (0 for either: the native size), or null with one warning per
    // name when it cannot be loaded.
    SurfacePtr LoadSurface(std::string_view name, int width = 0, int height = 0);

    // Cached textures, one per name and pixel size. They belong to `renderer`: drop the library (or call
    // ClearTextures) before destroying it.
    SDL_Texture* Texture(SDL_Renderer* renderer, std::string_view name, int width, int height);
    void ClearTextures();

private:
    void WarnOnce(std::string_view name, const std::string& why);

    std::string dir_;
    std::map<std::string, SpriteInfo, std::less<>> sprites_;
    std::map<std::string, std::vector<std::string>, std::less<>> groups_;
    std::map<std::tuple<std::string, int, int>, SDL_Texture*> textures_;
    SDL_Renderer* textureOwner_ = nullptr;
    std::vector<std::string> warned_;
};

}  // namespace Render
