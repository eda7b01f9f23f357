#pragma once
// The digits a screen text is drawn with. A phone set to Persian shows numbers in Persian digits
// (۰۱۲۳۴۵۶۷۸۹) while the texts keep whatever digits they were written with: so do we, at draw time.
// What a player typed (names, chat, the fields being edited) and a text with Latin letters in it (an
// address, a version, a Latin name) keep their own digits.

#include <string>
#include <string_view>

namespace Render {

// Whether `text` has ASCII digits to draw as Persian ones: some digit and no Latin letter.
bool ShowsPersianDigits(std::string_view text);
// `text` with its ASCII digits turned into Persian ones, unless it holds a Latin letter.
std::string WithPersianDigits(std::string_view text);

}  // namespace Render
