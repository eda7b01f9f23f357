/*
 * Numbers the outcomes of a login and of a sign-up; Success is 1 in both, but Failed is 0 for the
 * login and -1 for the sign-up.
 */
#pragma once

namespace Brenvo::Enums {

enum class LoginResult : int {
    Failed = 0,
    Success = 1,
    UserAccountIsDisable = 2,
    UserAccountWasBanned = 3,
    AlreadyLoggedIn = 4,
    InternetHaventConnection = 5,
};

enum class CreateUserResult : int {
    Failed = -1,
    Success = 1,
    EmailExists = 2,
    UserNameExists = 3,
    InvalidPhoneNumber = 4,
    InvalidEmail = 5,
    InvalidUserName = 6,
    PhoneNumberExists = 7,
    YouAreAlreadyLoggedIn = 8,
};

}  // namespace Brenvo::Enums
