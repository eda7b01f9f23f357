#pragma once
// Reports the words a player sent that the word list rejected, as candidate words for the list.

#include <string>
#include <vector>

#include "engine/Object.h"

namespace Brenvo::Controllers {

class NewWordController : public Engine::Component {
public:
    static NewWordController* Instance;

    void Awake() override;
    void OnDestroy() override;

    // Fire and forget; called once per ended offline duel with its rejected words.
    void AddNotExistWord(std::vector<std::u16string> word);
};

}  // namespace Brenvo::Controllers
