#pragma once
// One played word in a column of the duel board: the word and its points.

#include <string>
#include <string_view>

#include "engine/Object.h"

namespace Engine {
class Text;
}

namespace Brenvo::Controllers {

class WordCard : public Engine::Component {
public:
    Engine::Text* PointText = nullptr;
    Engine::Text* Wordtext = nullptr;

    // PointText = "+" followed by `point`; Wordtext = `text`.
    void FetchWord(std::u16string_view text, const std::string& point);
    void FetchWord(std::u16string_view text, int point) { FetchWord(text, std::to_string(point)); }
};

}  // namespace Brenvo::Controllers
