/*
 * Maps the match type flag to its service name and ratings, and formats ratings for display.
 */
#include "social/RatingTexts.h"

namespace Brenvo::Controllers::Social {

const char* RatedTypeName(bool deathMatch) { return deathMatch ? "BattleRoyal" : "Classic"; }

// The reference points into `record`, which must outlive it.
const ApiRequests::PlayerRatings& RatingsOf(const ApiRequests::PlayerRecord& record, bool deathMatch) {
    return deathMatch ? record.battleRoyal : record.classic;
}

// to_string already writes the minus.
std::string SignedChange(int change) { return (change > 0 ? "+" : "") + std::to_string(change); }

std::string RatingCaption(int rating) { return "امتیاز " + std::to_string(rating); }

}  // namespace Brenvo::Controllers::Social
