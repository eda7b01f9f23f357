#pragma once
// Small text helpers of the account code.

#include <string>
#include <string_view>

namespace Brenvo::Library::Extensions {

class StringExtensions {
public:
    // An e-mail address by the usual mail-address rules: a local part (an atom list or a quoted
    // string), "@", and a domain (dot-separated labels or a bracketed literal).
    static bool IsEmail(std::string_view i);
    // MD5 as 32 lowercase hex digits over the text's characters taken as ASCII ("?" for others).
    static std::string ToMd5(std::string_view s);
};

}  // namespace Brenvo::Library::Extensions
