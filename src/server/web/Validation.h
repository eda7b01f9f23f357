#pragma once
// Checks of the texts that players send, shared by the routes and the word publisher.

#include <optional>
#include <string>
#include <string_view>

#include "text/ShownText.h"
#include "text/Utf8.h"

namespace BrenvoServer {

using Brenvo::Text::IsValidUtf8;
using Brenvo::Text::Utf8Length;
bool HasControlCharacters(std::string_view text);
std::string TrimAscii(std::string_view text);
// What of a player's text another player may be shown (text/ShownText.h): names, avatar names, chat
// messages and report texts pass through it before they are stored.
using Brenvo::Text::ShownText;

// English letters, digits, "-" and "_", 1 to 25 characters.
bool IsValidUserName(std::string_view name);
// 32 hexadecimal digits (the MD5 text the client sends); answered in lower case.
std::optional<std::string> NormalisePasswordDigest(std::string_view digest);
// An Iranian mobile number with an optional prefix; answers the ten digits from the 9 on.
std::optional<std::string> NormalisePhoneNumber(std::string_view phone);
// A plausible e-mail address (one "@", something on both sides, no blanks); answers it in lower case.
std::optional<std::string> NormaliseEmail(std::string_view email);
// English letters, digits, ".", "-" and "_", 1 to 64 characters: safe in a path.
bool IsValidMetaKey(std::string_view key);
// A printable identifier text (device id, avatar name): 1 to `maxBytes` bytes, no control characters.
bool IsPlainText(std::string_view text, size_t maxBytes);
// A single word: valid UTF-8, 1 to 64 characters, no blanks or control characters.
bool IsValidWord(std::string_view word);
// A word-list version name: 1 to 64 of English letters, digits, ".", "-" and "_".
bool IsValidListVersion(std::string_view version);

}  // namespace BrenvoServer
