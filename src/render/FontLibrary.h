#pragma once
// The game's fonts, opened once per face and pixel size. The files are fonts/Regular.ttf and
// fonts/Bold.ttf in the assets (a build step puts them there).

#include <map>
#include <string>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace Render {

enum class FontFace { Regular, Bold };

class FontLibrary {
public:
    // `fontsDir` defaults to the assets' fonts folder.
    explicit FontLibrary(std::string fontsDir = "");
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The font at `pixelSize`, or nullptr (logged once) when its file cannot be opened. Needs TTF_Init.
    TTF_Font* Get(FontFace face, int pixelSize);

    const std::string& Directory() const { return dir_; }

private:
    std::string dir_;
    std::map<std::pair<FontFace, int>, TTF_Font*> fonts_;
    bool warned_ = false;
};

}  // namespace Render
