#pragma once
// The catalogue of every sticker picture, each known by its name.

#include <string>
#include <vector>

namespace Brenvo::Models {

struct AllStickerData {
    std::vector<std::string> allSprite;  // picture names
};

}  // namespace Brenvo::Models
