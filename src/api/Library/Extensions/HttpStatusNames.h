#pragma once
// HTTP status codes as one-word names for log lines ("NotFound", "InternalServerError"), or the number
// for a status without a standard name; 0 (no answer) is "0".

#include <string>

namespace Brenvo::Library::Extensions {

std::string HttpStatusName(int status);

}  // namespace Brenvo::Library::Extensions
