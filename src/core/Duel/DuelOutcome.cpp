/*
 * Keeps one handler set, created empty on first use and shared by reference.
 */
#include "core/Duel/DuelOutcome.h"

namespace Brenvo::Duel {

DuelOutcomeHandlers& OutcomeHandlers() {
    static DuelOutcomeHandlers handlers;
    return handlers;
}

}  // namespace Brenvo::Duel
