#pragma once
// How ratings read on the screens: the service's names of the two rated match types, and a rating's
// change with its sign ("+12", "-8"; the renderer draws the digits in Persian).

#include <string>

#include "api/ApiRequests/LeaderboardRequests.h"

namespace Brenvo::Controllers::Social {

// "BattleRoyal" for the death match, "Classic" otherwise.
const char* RatedTypeName(bool deathMatch);
// The player's ratings in that match type.
const ApiRequests::PlayerRatings& RatingsOf(const ApiRequests::PlayerRecord& record, bool deathMatch);
std::string SignedChange(int change);
// "امتیاز 1512", the caption of a rating on a card.
std::string RatingCaption(int rating);

}  // namespace Brenvo::Controllers::Social
