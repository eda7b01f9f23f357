#pragma once
// Reports the words a player sent that the word list rejected, as candidate words for the list. Words
// wait on the device ("OfflineNewWords") until a report of them succeeds.

#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Brenvo::Controllers {

class NewWordController : public Engine::Component {
public:
    static NewWordController* Instance;
    static constexpr const char* StoreKey = "OfflineNewWords";

    void Awake() override;
    void OnDestroy() override;

    // Fire and forget; called once per ended offline duel with its rejected words.
    void AddNotExistWord(std::vector<std::u16string> word);
    // The report itself: the stored words first, then the new ones; nothing at all when a new word is
    // already waiting. True when the report was sent and accepted.
    static Engine::Task<bool> AddNotExistWordAsync(std::vector<std::u16string> word);
};

}  // namespace Brenvo::Controllers
