#pragma once
// The local checks of the account page: user names written only in Persian letters are refused (the
// service wants Latin names), suggestions written in Latin script are refused (the list is Persian).

#include <string>

namespace Brenvo::Account {

// The whole text is one or more of: a space and the 33 Persian letters (no Arabic yeh or kaf).
bool IsPersianOnly(const std::u16string& text);
// The whole text (possibly empty) is Latin letters, digits and ?><;,{}[]-_+=!@#$%^&*|'
bool IsLatinScript(const std::string& utf8);
// White space trimmed from both ends, as the platform's string trimming does.
std::string Trim(const std::string& utf8);
// Length in 16-bit characters.
size_t Length(const std::string& utf8);

}  // namespace Brenvo::Account
