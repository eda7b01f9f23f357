#pragma once
// Result codes of the realtime server's HTTP side, as clients read them from "Code". The enumeration and
// its names ("CodeMessage") are the client's own, so the two sides cannot drift apart.

#include "rtc/Enums/ApiResponseCode.h"

namespace BrenvoServer {

using BrenvoRtc::Enums::ApiResponseCode;

// The HTTP status that goes with a code. Clients read the code from the body; the status matters to them
// only for the online count and micro-service calls.
int HttpStatusFor(ApiResponseCode code);

}  // namespace BrenvoServer
