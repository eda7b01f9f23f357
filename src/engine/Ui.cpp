/*
 * Implements the state changes of the UI components and the rectangle sizing they need. Setters
 * store the new state first and then raise their event, and only when the stored value really
 * changed. User actions such as Toggle::Click() and typed input check whether the control is
 * interactable and then go through those same setters. The hand-written Clone() methods copy
 * settings and values but leave event listeners behind, so a clone must be wired anew.
 */
#include "engine/Ui.h"

#include <algorithm>
#include <cmath>

#include "engine/RectTransform.h"
#include "engine/Sprites.h"
#include "engine/Strings.h"

namespace Engine {

// Resizes around the midpoint of the offsets: 10 to 30 with a new width of 50 becomes -5 to 45.
// The result is the true size only when both anchors coincide, as the offsets are added to the
// anchor box.
void RectTransform::SetSize(Vector2 size) {
    const float cx = (offsetMin.x + offsetMax.x) / 2, cy = (offsetMin.y + offsetMax.y) / 2;
    offsetMin = {cx - size.x / 2, cy - size.y / 2};
    offsetMax = {cx + size.x / 2, cy + size.y / 2};
}

void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    offsetMin = {0, 0};
    offsetMax = {0, 0};
    localScale = {1, 1, 1};
}

bool Button::Click() {
    if (!interactable || !isActiveAndEnabled()) return false;
    // True is returned even if nobody listens; it means the press was accepted.
    onClick.Invoke();
    return true;
}

std::unique_ptr<Component> Button::Clone() const {
    auto b = std::make_unique<Button>();
    b->interactable = interactable;
    b->enabled = enabled;
    return b;
}

void Image::SetNativeSize() {
    const SpriteInfo* info = Sprites::Find(sprite);
    RectTransform* r = rectTransform();
    // An unknown sprite or one without a positive size leaves the rectangle untouched.
    if (!info || !r || info->width <= 0 || info->height <= 0) return;
    // A stretched rectangle would add the size to its anchor box; gather the anchors at the middle of
    // the box first, so the picture keeps its centre and gets exactly its own size.
    const Vector2 middle{(r->anchorMin.x + r->anchorMax.x) / 2, (r->anchorMin.y + r->anchorMax.y) / 2};
    r->anchorMin = r->anchorMax = middle;
    r->SetSize({static_cast<float>(info->width), static_cast<float>(info->height)});
}

void Slider::SetValue(float value) {
    const float before = value_;
    SetValueWithoutNotify(value);
    // Compared after clamping and rounding, so asking for 5 on a 0 to 1 slider already at 1 raises
    // nothing.
    if (value_ != before) onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float value) {
    // The bounds may be given in reverse; std::clamp needs them in order.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    value = std::clamp(value, lo, hi);
    if (wholeNumbers) value = std::round(value);
    value_ = value;
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    // Works for reversed bounds too: from 10 to 0, a value of 2.5 gives 0.75.
    return (value_ - minValue) / (maxValue - minValue);
}

std::unique_ptr<Component> Slider::Clone() const {
    auto s = std::make_unique<Slider>();
    s->minValue = minValue;
    s->maxValue = maxValue;
    s->wholeNumbers = wholeNumbers;
    s->interactable = interactable;
    s->value_ = value_;
    return s;
}

void InputField::SetText(const std::string& text) {
    // This also ends the recursion when a listener sets the same text again.
    if (text == text_) return;
    text_ = text;
    onValueChanged.Invoke(text_);
}

void InputField::AppendTextFromInput(const std::string& utf8) {
    if (!interactable) return;
    std::u16string current = Utf8ToUtf16(text_);
    for (char16_t ch : Utf8ToUtf16(utf8)) {
        // The limit counts UTF-16 units, including those already in the field.
        if (characterLimit > 0 && static_cast<int>(current.size()) >= characterLimit) break;
        if (contentType == ContentType::IntegerNumber && !(ch >= u'0' && ch <= u'9') &&
            !(ch == u'-' && current.empty()))
            continue;
        if (ch == u'\n' || ch == u'\r') continue;
        current.push_back(ch);
    }
    // One call for the whole input, so listeners hear of one change and not of each letter.
    SetText(Utf16ToUtf8(current));
}

void InputField::Backspace() {
    if (!interactable) return;
    std::u16string current = Utf8ToUtf16(text_);
    if (current.empty()) return;
    current.pop_back();
    // A character outside the basic plane takes two units: once its low half is popped, the high
    // half left at the end must go as well.
    if (!current.empty() && current.back() >= 0xD800 && current.back() <= 0xDBFF) current.pop_back();
    SetText(Utf16ToUtf8(current));
}

void InputField::EndEdit() {
    // Focus is dropped before the listeners run, and they run even if the text was not edited.
    isFocused = false;
    onEndEdit.Invoke(text_);
}

std::unique_ptr<Component> InputField::Clone() const {
    auto f = std::make_unique<InputField>();
    f->placeholder = placeholder;
    f->characterLimit = characterLimit;
    f->contentType = contentType;
    f->interactable = interactable;
    f->text_ = text_;
    return f;
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.Invoke(isOn_);
}

bool Toggle::Click() {
    if (!interactable || !isActiveAndEnabled()) return false;
    SetIsOn(!isOn_);
    return true;
}

std::unique_ptr<Component> Toggle::Clone() const {
    auto t = std::make_unique<Toggle>();
    t->interactable = interactable;
    t->isOn_ = isOn_;
    return t;
}

}  // namespace Engine
