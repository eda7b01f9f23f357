#pragma once

namespace Brenvo::Enums {

// The numbering of the `Sex` field of a user record.
enum class ServerGender : int { Male = 0, Female = 1 };

inline const char* ServerGenderName(ServerGender g) { return g == ServerGender::Female ? "Female" : "Male"; }

}  // namespace Brenvo::Enums
