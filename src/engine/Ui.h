#pragma once
// The UI state components. They hold state and raise events; drawing and hit-testing belong to the
// renderer, and tests drive them directly (Button::Click, InputField::SetTextFromInput, ...).

#include <functional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"

namespace Engine {

class Button : public Component {
public:
    bool interactable = true;
    Event<> onClick;
    // A press: runs the listeners when the button is interactable and its object active. Returns whether
    // it ran them.
    bool Click();
    std::unique_ptr<Component> Clone() const override;
};

enum class TextAlign { Left, Center, Right };

class Text : public Component {
public:
    std::string text;  // UTF-8
    int fontSize = 36;
    Color color{0.1f, 0.1f, 0.1f, 1};
    TextAlign alignment = TextAlign::Center;
    bool rtl = true;       // Persian text, drawn right to left
    bool asTyped = false;  // what a player typed (a name, a chat message): drawn with its own digits
    bool bold = false;
    bool wrap = true;
    int leadLetters = 0;  // the first characters of `text` drawn in `leadColor` instead
    Color leadColor{0.1f, 0.1f, 0.1f, 1};
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Text>(*this); }
};

class Image : public Component {
public:
    std::string sprite;  // a name in the sprite catalogue; "" draws a plain rectangle of `color`
    Color color = Color::White();
    float fillAmount = 1;    // 0..1, drawn from the left
    float cornerRadius = 0;  // rounded corners in canvas units
    bool preserveAspect = true;
    bool raycastTarget = true;
    // Sets the object's rectangle to the sprite's own size.
    void SetNativeSize();
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Image>(*this); }
};

class Slider : public Component {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    Event<float> onValueChanged;
    float value() const { return value_; }
    void SetValue(float value);  // clamps, raises onValueChanged on change
    void SetValueWithoutNotify(float value);
    float normalizedValue() const;
    std::unique_ptr<Component> Clone() const override;

private:
    float value_ = 0;
};

enum class ContentType { Standard, Password, IntegerNumber, EmailAddress };

class InputField : public Component {
public:
    std::string placeholder;
    int characterLimit = 0;  // in characters; 0 is no limit
    ContentType contentType = ContentType::Standard;
    bool interactable = true;
    bool isFocused = false;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    void SetText(const std::string& text);  // programmatic; raises onValueChanged
    // Typed input: applies the character limit and content type, then raises onValueChanged.
    void AppendTextFromInput(const std::string& utf8);
    void Backspace();
    void EndEdit();
    std::unique_ptr<Component> Clone() const override;

private:
    std::string text_;
};

class Toggle : public Component {
public:
    bool interactable = true;
    Event<bool> onValueChanged;
    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);
    bool Click();  // flips when interactable and active
    std::unique_ptr<Component> Clone() const override;

private:
    bool isOn_ = false;
};

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

class GridLayoutGroup : public Component {
public:
    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    Padding padding;
    int constraintCount = 0;  // fixed column count; 0 fits as many as the width allows
    std::unique_ptr<Component> Clone() const override { return std::make_unique<GridLayoutGroup>(*this); }
};

class VerticalLayoutGroup : public Component {
public:
    float spacing = 0;
    Padding padding;
    bool horizontal = false;  // lay children out in a row instead
    std::unique_ptr<Component> Clone() const override { return std::make_unique<VerticalLayoutGroup>(*this); }
};

enum class FitMode { Unconstrained, PreferredSize };

class ContentSizeFitter : public Component {
public:
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::PreferredSize;
    std::unique_ptr<Component> Clone() const override { return std::make_unique<ContentSizeFitter>(*this); }
};

// A scrolling viewport over its first child (the content).
class ScrollRect : public Component {
public:
    bool vertical = true;
    float normalizedPosition = 1;  // 1 top, 0 bottom
    std::unique_ptr<Component> Clone() const override { return std::make_unique<ScrollRect>(*this); }
};

}  // namespace Engine
