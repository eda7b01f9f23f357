#pragma once
// MD5 of a text's 16-bit characters taken as ASCII (anything outside ASCII counts as "?"), written as
// 32 lowercase hexadecimal digits. Used for the password sent to the web service.

#include <string>
#include <string_view>

namespace Brenvo::Library {

class Md5Hash {
public:
    static std::string Create(std::string_view utf8Input);
};

}  // namespace Brenvo::Library
