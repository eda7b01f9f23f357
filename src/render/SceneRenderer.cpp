#include "render/SceneRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/Animator.h"
#include "engine/Dispatcher.h"
#include "engine/Platform.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Strings.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"

namespace Render {

// The components of one object that drawing looks at (enabled ones only).
struct SceneRenderer::Parts {
    Engine::Image* image = nullptr;
    Engine::Text* text = nullptr;
    Engine::Button* button = nullptr;
    Engine::Toggle* toggle = nullptr;
    Engine::Slider* slider = nullptr;
    Engine::InputField* input = nullptr;
    Engine::GridLayoutGroup* grid = nullptr;
    Engine::VerticalLayoutGroup* stack = nullptr;
    Engine::ContentSizeFitter* fitter = nullptr;
    Engine::ScrollRect* scroll = nullptr;
    Engine::Animator* animator = nullptr;
};

namespace {

constexpr float kDisabledAlpha = 0.45f;
constexpr float kPressedScale = 0.96f;
constexpr float kDragThreshold = 24;   // design units a finger moves before a press becomes a scroll
constexpr float kWheelStep = 90;       // design units per wheel notch
constexpr double kShakeSeconds = 0.4;
constexpr float kShakeAmplitude = 18;  // design units

template <typename T>
bool Take(Engine::Component* c, T*& slot) {
    if (slot != nullptr) return false;
    if (auto* t = dynamic_cast<T*>(c)) {
        slot = t;
        return true;
    }
    return false;
}

uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

Colour ToColour(const Engine::Color& c, float alpha) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a * alpha)}; }

Colour Darker(Colour c, float f) {
    return {static_cast<uint8_t>(c.r * f), static_cast<uint8_t>(c.g * f), static_cast<uint8_t>(c.b * f), c.a};
}

float Luminance(const Engine::Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

Engine::Color FromColour(Colour c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

bool Inside(const DesignRect& r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

DesignRect Intersect(const std::optional<DesignRect>& a, const DesignRect& b) {
    if (!a) return b;
    const float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
    const float x1 = std::min(a->x + a->w, b.x + b.w), y1 = std::min(a->y + a->h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

float EaseOut(double p) {
    const double q = 1 - std::clamp(p, 0.0, 1.0);
    return static_cast<float>(1 - q * q * q);
}

template <typename T>
T* Enabled(const Engine::Object& o) {
    T* c = o.GetComponent<T>();
    return c != nullptr && c->enabled ? c : nullptr;
}

// Runs `step` on the next engine frame with the object, if it still lives then.
void Later(const std::shared_ptr<Engine::Object>& object, std::function<void(Engine::Object&)> step) {
    std::weak_ptr<Engine::Object> weak = object;
    Engine::Dispatcher::Main().Post([weak, step = std::move(step)] {
        if (auto o = weak.lock(); o && !o->IsDestroyed()) step(*o);
    });
}

void PressLater(std::string name) {
    Engine::Dispatcher::Main().Post([name = std::move(name)] { Engine::UiDriver::TryPress(name); });
}

}  // namespace

SceneRenderer::SceneRenderer(Window& window)
    : window_(window), shaper_(fonts_, 1024), painter_(window.Renderer()) {}

SceneRenderer::~SceneRenderer() = default;

SceneRenderer::Parts SceneRenderer::PartsOf(const Engine::Object& object) {
    Parts p;
    for (const auto& owned : object.components()) {
        Engine::Component* c = owned.get();
        if (!c->enabled || c == object.rect()) continue;
        Take(c, p.image) || Take(c, p.text) || Take(c, p.button) || Take(c, p.toggle) || Take(c, p.slider) ||
            Take(c, p.input) || Take(c, p.grid) || Take(c, p.stack) || Take(c, p.fitter) || Take(c, p.scroll) ||
            Take(c, p.animator);
    }
    return p;
}

// --- drawing

void SceneRenderer::Draw() {
    drawn_.clear();
    drawnIndex_.clear();
    scrollAreas_.clear();
    overlay_.clear();
    forced_.clear();
    sliderFill_.clear();
    effects_.clear();
    window_.BeginFrame(Palette::Background);
    SDL_RenderSetClipRect(window_.Renderer(), nullptr);
    clipApplied_.reset();

    Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
    if (runtime == nullptr || !window_.Ok()) return;
    now_ = runtime->unscaledTime();

    const int vibrations = Engine::Platform::VibrationCount();
    if (vibrations_ >= 0 && vibrations > vibrations_) shakeStart_ = now_;
    vibrations_ = vibrations;
    const double p = (now_ - shakeStart_) / kShakeSeconds;
    if (p >= 0 && p < 1) {
        const float amplitude = kShakeAmplitude * static_cast<float>(1 - p);
        shakeX_ = amplitude * static_cast<float>(std::sin(p * 2 * M_PI * 5));
        shakeY_ = amplitude * 0.5f * static_cast<float>(std::cos(p * 2 * M_PI * 4));
    } else {
        shakeX_ = shakeY_ = 0;
    }

    if (runtime->frameCount() % 120 == 0) {
        std::erase_if(transitions_, [](const auto& entry) { return entry.second.object.expired(); });
    }

    Context root;
    root.parent = {0, 0, static_cast<float>(window_.DesignWidth()), static_cast<float>(window_.DesignHeight())};
    const std::vector<std::shared_ptr<Engine::Object>> roots = runtime->Roots();
    for (const auto& object : roots) DrawObject(*object, root, nullptr);
    // Boxes and notifications last: they belong above the whole scene.
    for (size_t i = 0; i < overlay_.size(); ++i) DrawObject(*overlay_[i].first, overlay_[i].second, nullptr);
    UseClip(std::nullopt);
}

DesignRect SceneRenderer::ToDesign(const Box& box) const {
    return {box.x0 + shakeX_, static_cast<float>(window_.DesignHeight()) - box.y1 + shakeY_, box.Width(), box.Height()};
}

void SceneRenderer::UseClip(const std::optional<DesignRect>& clip) {
    std::optional<SDL_Rect> pixels;
    if (clip) pixels = window_.ToPixels(*clip);
    const bool same = pixels.has_value() == clipApplied_.has_value() &&
                      (!pixels || (pixels->x == clipApplied_->x && pixels->y == clipApplied_->y &&
                                   pixels->w == clipApplied_->w && pixels->h == clipApplied_->h));
    if (same) return;
    SDL_RenderSetClipRect(window_.Renderer(), pixels ? &*pixels : nullptr);
    clipApplied_ = pixels;
}

bool SceneRenderer::IsOverlay(const Engine::Object& object) {
    auto it = overlayNames_.find(object.name());
    if (it == overlayNames_.end()) {
        it = overlayNames_.emplace(object.name(), Engine::Template::Shared(object.name()) != nullptr).first;
    }
    return it->second;
}

float SceneRenderer::PreferredHeight(Engine::Object& object, const Parts& parts, const Box& box, Engine::Vector2 scale) {
    if (parts.grid) {
        size_t count = 0;
        for (const auto& child : object.children()) count += child->activeSelf() ? 1 : 0;
        return GridPreferredHeight(*parts.grid, box.Width() / scale.x, count) * scale.y;
    }
    if (parts.stack) {
        const std::vector<float> sizes = StackSizes(object, *parts.stack, box, scale);
        if (!parts.stack->horizontal) return StackPreferredSize(*parts.stack, sizes) * scale.y;
        float tallest = 0;
        for (const auto& child : object.children())
            if (child->activeSelf()) tallest = std::max(tallest, ResolveRect(box, scale, *child->rect()).Height() / scale.y);
        return (tallest + parts.stack->padding.top + parts.stack->padding.bottom) * scale.y;
    }
    if (parts.text && !parts.text->text.empty()) {
        const DesignRect design = ToDesign(box);
        const SDL_Rect pixels = window_.ToPixels(design);
        const TextLook look = LookOf(*parts.text);
        const int size = std::max(1, static_cast<int>(std::lround(look.fontSize * window_.Scale() * scale.y)));
        return Layout(parts.text->text, look, pixels, size)->Height() / window_.Scale();
    }
    return box.Height();
}

std::vector<float> SceneRenderer::StackSizes(Engine::Object& object, const Engine::VerticalLayoutGroup& stack,
                                             const Box& box, Engine::Vector2 scale) {
    std::vector<float> sizes;
    for (const auto& child : object.children()) {
        if (!child->activeSelf()) continue;
        Box childBox = ResolveRect(box, scale, *child->rect());
        if (stack.horizontal) {
            sizes.push_back(childBox.Width() / scale.x);
            continue;
        }
        // A child that fits its content is as tall as that content at the group's width.
        childBox.x0 = box.x0 + stack.padding.left * scale.x;
        childBox.x1 = box.x1 - stack.padding.right * scale.x;
        const Parts childParts = PartsOf(*child);
        const bool fits = childParts.fitter && childParts.fitter->verticalFit == Engine::FitMode::PreferredSize;
        sizes.push_back((fits ? PreferredHeight(*child, childParts, childBox, scale) : childBox.Height()) / scale.y);
    }
    return sizes;
}

Box SceneRenderer::Place(Engine::Object& object, const Parts& parts, const Context& context, const Box* forced) {
    if (forced != nullptr) return *forced;
    const Engine::RectTransform& rt = *object.rect();
    Box box = ResolveRect(context.parent, context.scale, rt);
    if (const auto fill = sliderFill_.find(&object); fill != sliderFill_.end()) {
        // A slider's fill spans from the left edge to the value, as a slider lays out its fill.
        const float w = context.parent.Width();
        box.x0 = context.parent.x0 + rt.offsetMin.x * context.scale.x;
        box.x1 = context.parent.x0 + fill->second * w + rt.offsetMax.x * context.scale.x;
    }
    if (parts.fitter) {
        if (parts.fitter->verticalFit == Engine::FitMode::PreferredSize)
            box = WithHeight(box, PreferredHeight(object, parts, box, context.scale), rt.pivot.y);
        if (parts.fitter->horizontalFit == Engine::FitMode::PreferredSize && parts.text && !parts.text->text.empty()) {
            const TextLook look = LookOf(*parts.text);
            const int size = std::max(1, static_cast<int>(std::lround(look.fontSize * window_.Scale() * context.scale.y)));
            TextStyle style = StyleOf(look, size, {0, 0, 0, 0});
            style.wrapWidth = 0;
            box = WithWidth(box, shaper_.MeasureLine(parts.text->text, style) / window_.Scale(), rt.pivot.x);
        }
    }
    return box;
}

void SceneRenderer::DrawObject(Engine::Object& object, const Context& context, const Box* forced) {
    const auto fxIt = effects_.find(&object);
    const Effect* fx = fxIt == effects_.end() ? nullptr : &fxIt->second;
    if (!object.activeSelf() && !(fx && fx->drawHidden)) return;
    if (context.clip && (context.clip->w <= 0 || context.clip->h <= 0)) return;

    const Parts parts = PartsOf(object);
    const Engine::RectTransform& rt = *object.rect();
    Box box = ScaleAbout(Place(object, parts, context, forced), rt.pivot, {rt.localScale.x, rt.localScale.y});
    const Engine::Vector2 scale{context.scale.x * rt.localScale.x, context.scale.y * rt.localScale.y};
    float alpha = context.alpha;
    bool hittable = context.hittable;
    if (fx) {
        box = box.Moved(fx->offset.x * context.scale.x, fx->offset.y * context.scale.y);
        alpha *= fx->alpha;
        if (fx->drawHidden) hittable = false;
    }
    const bool disabled = (parts.button && !parts.button->interactable) || (parts.toggle && !parts.toggle->interactable) ||
                          (parts.input && !parts.input->interactable);
    if (disabled) alpha *= kDisabledAlpha;
    const bool pressed = pointerDown_ && pointerInside_ && !dragging_ && pressedRaw_ == &object;
    if (pressed) box = ScaleAbout(box, {0.5f, 0.5f}, {kPressedScale, kPressedScale});

    const DesignRect design = ToDesign(box);
    const SDL_Rect pixels = window_.ToPixels(design);
    UseClip(context.clip);
    const float unitsToPixels = window_.Scale() * scale.y;
    if (alpha > 0.004f) {
        const bool focused = parts.input && !focused_.expired() && focused_.lock().get() == &object;
        if (focused) {
            const int ring = std::max(2, window_.ToPixels(5));
            const int radius = parts.image ? static_cast<int>(std::lround(parts.image->cornerRadius * unitsToPixels)) : 0;
            painter_.FillRoundedRect({pixels.x - ring, pixels.y - ring, pixels.w + 2 * ring, pixels.h + 2 * ring},
                                     radius + ring, Palette::Primary.WithAlpha(Byte(alpha)));
        }
        if (parts.image) DrawImage(*parts.image, pixels, alpha, unitsToPixels, pressed, -rt.rotation);
        if (parts.slider && object.ChildCount() == 0) DrawSlider(parts.slider->normalizedValue(), pixels, alpha);
        if (parts.toggle && object.ChildCount() == 0) DrawSwitch(parts.toggle->isOn(), pixels, alpha);
        if (parts.input) {
            DrawInputField(object, *parts.input, pixels, scale, alpha);
        } else if (parts.text && !parts.text->text.empty()) {
            DrawString(parts.text->text, LookOf(*parts.text), pixels, scale.y, alpha);
        }
    }

    Drawn entry;
    entry.object = &object;
    entry.weak = object.weak_from_this();
    entry.pixels = pixels;
    entry.design = design;
    entry.clip = context.clip;
    entry.takesPresses = hittable && ((parts.image && parts.image->raycastTarget) || parts.button || parts.toggle ||
                                      parts.input);
    drawnIndex_[&object] = drawn_.size();
    drawn_.push_back(std::move(entry));

    if (parts.animator && object.activeSelf()) NoteAnimator(*parts.animator);

    Context inner;
    inner.parent = box;
    inner.scale = scale;
    inner.alpha = alpha;
    inner.clip = parts.scroll ? std::optional<DesignRect>(Intersect(context.clip, design)) : context.clip;
    inner.hittable = hittable;
    PlanChildren(object, parts, box, inner);

    const bool canvasRoot = object.parent() == nullptr && object.tag() == "Canvas";
    const auto& children = object.children();
    for (size_t i = 0; i < children.size(); ++i) {
        Engine::Object& child = *children[i];
        if (parts.input) {
            // The field draws its own value; its placeholder shows only while the field is empty.
            if (child.name() == "Placeholder" && !parts.input->text().empty()) continue;
            if (child.name() == "Text") continue;
        }
        if (parts.toggle && child.name() == "Checkmark" && !parts.toggle->isOn()) continue;
        if (canvasRoot && IsOverlay(child)) {
            overlay_.emplace_back(&child, inner);
            continue;
        }
        const auto f = forced_.find(&child);
        DrawObject(child, inner, f == forced_.end() ? nullptr : &f->second);
    }
}

void SceneRenderer::PlanChildren(Engine::Object& object, const Parts& parts, const Box& box, const Context& inner) {
    const Engine::Vector2 scale = inner.scale;
    if (parts.grid || parts.stack) {
        std::vector<Engine::Object*> active;
        for (const auto& child : object.children())
            if (child->activeSelf()) active.push_back(child.get());
        std::vector<Box> cells;
        if (parts.grid) {
            cells = GridCells(box, scale, *parts.grid, active.size());
        } else {
            cells = StackCells(box, scale, *parts.stack, StackSizes(object, *parts.stack, box, scale));
        }
        for (size_t i = 0; i < active.size(); ++i) forced_[active[i]] = cells[i];
    }

    if (parts.scroll && object.ChildCount() > 0) {
        Engine::Object& content = *object.Child(0);
        const Parts contentParts = PartsOf(content);
        const auto f = forced_.find(&content);
        Box contentBox = Place(content, contentParts, inner, f == forced_.end() ? nullptr : &f->second);
        float& position = parts.scroll->normalizedPosition;
        position = std::clamp(position, 0.0f, 1.0f);
        ScrollArea area;
        area.object = object.weak_from_this();
        area.design = ToDesign(box);
        area.clip = inner.clip;
        area.vertical = parts.scroll->vertical;
        if (area.vertical) {
            const float h = contentBox.Height();
            area.range = std::max(0.0f, h - box.Height());
            const float top = box.y1 + (1 - position) * area.range;
            contentBox.y1 = top;
            contentBox.y0 = top - h;
        } else {
            const float w = contentBox.Width();
            area.range = std::max(0.0f, w - box.Width());
            const float left = box.x0 - (1 - position) * area.range;
            contentBox.x0 = left;
            contentBox.x1 = left + w;
        }
        forced_[&content] = contentBox;
        scrollAreas_.push_back(std::move(area));
    }

    if (parts.slider) {
        const float value = std::clamp(parts.slider->normalizedValue(), 0.0f, 1.0f);
        Engine::Object* fill = object.Find("Fill Area/Fill");
        if (fill == nullptr) fill = object.Find("Fill");
        if (fill != nullptr) sliderFill_[fill] = value;
    }
}

void SceneRenderer::NoteAnimator(const Engine::Animator& animator) {
    Engine::Object* owner = animator.gameObject();
    Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
    if (owner == nullptr || runtime == nullptr) return;
    for (const Engine::AnimatorEffect& effect : animator.effects) {
        Engine::Object* target = owner->Find(effect.target);
        if (target == nullptr) continue;
        const bool shown = target->activeSelf();
        auto [it, fresh] = transitions_.try_emplace(target);
        Transition& t = it->second;
        if (fresh || t.object.expired()) {
            // First sight: whatever state it is in now is where it rests.
            t = Transition{};
            t.object = target->weak_from_this();
            t.shown = shown;
            continue;
        }
        if (t.shown != shown) {
            t.shown = shown;
            // The change happened at the parameter's change on the game clock, if that was recent.
            const double elapsed = runtime->time() - animator.ChangedAt(effect.param);
            t.start = now_ - (elapsed >= 0 && elapsed < effect.seconds ? elapsed : 0);
            t.seconds = effect.seconds;
            t.slide = effect.slideFrom;
        }
        if (t.seconds <= 0) continue;
        const double p = (now_ - t.start) / t.seconds;
        if (p < 0 || p >= 1) continue;
        const float e = EaseOut(p);
        Effect fx;
        if (shown) {
            fx.offset = {t.slide.x * (1 - e), t.slide.y * (1 - e)};
            fx.alpha = e;
        } else {
            fx.offset = {t.slide.x * e, t.slide.y * e};
            fx.alpha = 1 - e;
            fx.drawHidden = true;
        }
        effects_[target] = fx;
    }
}

void SceneRenderer::DrawImage(const Engine::Image& image, const SDL_Rect& rect, float alpha, float unitsToPixels,
                              bool pressed, double angle) {
    Colour colour = ToColour(image.color, alpha);
    if (pressed) colour = Darker(colour, 0.8f);
    const float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
    if (colour.a == 0 || fill <= 0 || rect.w <= 0 || rect.h <= 0) return;
    const int radius = static_cast<int>(std::lround(image.cornerRadius * unitsToPixels));
    if (image.sprite.empty()) {
        SDL_Rect r = rect;
        r.w = static_cast<int>(std::lround(rect.w * fill));
        if (radius > 0) {
            painter_.FillRoundedRect(r, radius, colour);
        } else {
            painter_.FillRect(r, colour);
        }
        return;
    }
    const SpriteInfo* info = sprites_.Find(image.sprite);
    SDL_Rect target = rect;
    if (info != nullptr && image.preserveAspect && info->width > 0 && info->height > 0) {
        const float k = std::min(static_cast<float>(rect.w) / info->width, static_cast<float>(rect.h) / info->height);
        target.w = std::max(1, static_cast<int>(std::lround(info->width * k)));
        target.h = std::max(1, static_cast<int>(std::lround(info->height * k)));
        target.x = rect.x + (rect.w - target.w) / 2;
        target.y = rect.y + (rect.h - target.h) / 2;
    }
    SDL_Texture* texture =
        info != nullptr ? sprites_.Texture(window_.Renderer(), image.sprite, target.w, target.h) : nullptr;
    if (texture == nullptr) {
        painter_.FillRoundedRect(target, radius, Palette::Placeholder.WithAlpha(colour.a));
        return;
    }
    if (fill < 1) {
        int tw = 0, th = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        const SDL_Rect source{0, 0, static_cast<int>(std::lround(tw * fill)), th};
        target.w = static_cast<int>(std::lround(target.w * fill));
        painter_.DrawTexturePart(texture, &source, target, colour, angle);
    } else {
        painter_.DrawTexturePart(texture, nullptr, target, colour, angle);
    }
}

void SceneRenderer::DrawSlider(float value, const SDL_Rect& rect, float alpha) {
    const int radius = rect.h / 2;
    painter_.FillRoundedRect(rect, radius, Palette::Disabled.WithAlpha(Byte(0.5f * alpha)));
    SDL_Rect fill = rect;
    fill.w = static_cast<int>(std::lround(rect.w * std::clamp(value, 0.0f, 1.0f)));
    painter_.FillRoundedRect(fill, radius, Palette::Primary.WithAlpha(Byte(alpha)));
}

void SceneRenderer::DrawSwitch(bool on, const SDL_Rect& rect, float alpha) {
    const int h = std::min(rect.h, rect.w / 2);
    const int w = h * 2;
    const SDL_Rect track{rect.x + (rect.w - w) / 2, rect.y + (rect.h - h) / 2, w, h};
    painter_.FillRoundedRect(track, h / 2, (on ? Palette::Primary : Palette::Disabled).WithAlpha(Byte(alpha)));
    const int inset = std::max(2, h / 10);
    const int knob = h - 2 * inset;
    const int x = on ? track.x + track.w - inset - knob : track.x + inset;
    painter_.FillRoundedRect({x, track.y + inset, knob, knob}, knob / 2, Palette::Text.WithAlpha(Byte(alpha)));
}

SceneRenderer::TextLook SceneRenderer::LookOf(const Engine::Text& text) {
    TextLook look;
    look.fontSize = text.fontSize;
    look.color = text.color;
    look.align = text.alignment == Engine::TextAlign::Left ? 0 : text.alignment == Engine::TextAlign::Right ? 2 : 1;
    look.rtl = text.rtl;
    look.bold = text.bold;
    look.wrap = text.wrap;
    return look;
}

TextStyle SceneRenderer::StyleOf(const TextLook& look, int size, const SDL_Rect& rect) const {
    TextStyle style;
    style.face = look.bold ? FontFace::Bold : FontFace::Regular;
    style.size = size;
    style.colour = ToColour(look.color, 1).WithAlpha(255);
    style.align = look.align == 0 ? TextAlign::Left : look.align == 2 ? TextAlign::Right : TextAlign::Center;
    style.direction = look.rtl ? BaseDirection::Rtl : BaseDirection::Ltr;
    style.wrapWidth = look.wrap ? std::max(1, rect.w) : 0;
    return style;
}

namespace {

// Whether the shaped text sits inside the rectangle: no line wider than it, and no taller than it
// except for the empty space a font keeps below its lowest letters.
bool Fits(const ShapedText& shaped, int size, const SDL_Rect& rect) {
    int widest = 0;
    for (const ShapedLine& line : shaped.Lines()) widest = std::max(widest, line.width);
    if (widest > rect.w + 1) return false;
    const int lines = static_cast<int>(shaped.Lines().size());
    const int fontHeight = shaped.Height() - (lines - 1) * shaped.LineHeight();
    const int needed = shaped.Height() - fontHeight + std::min(fontHeight, static_cast<int>(size * 1.45f));
    return needed <= rect.h * 1.1f + 1;
}

}  // namespace

std::shared_ptr<const ShapedText> SceneRenderer::Layout(const std::string& text, const TextLook& look,
                                                        const SDL_Rect& rect, int size) {
    // A text that fits on one line gets a picture just its own size: far fewer pixels to blend each
    // frame than a picture as wide as its box.
    TextStyle style = StyleOf(look, size, rect);
    const int wrap = style.wrapWidth;
    style.wrapWidth = 0;
    std::shared_ptr<const ShapedText> line = shaper_.Shape(text, style);
    if (wrap == 0 || line->Width() <= wrap) return line;
    style.wrapWidth = wrap;
    return shaper_.Shape(text, style);
}

int SceneRenderer::FittedSize(const std::string& text, const TextLook& look, const SDL_Rect& rect, int size) {
    std::string key = text;
    key += '\x1f';
    key += std::to_string(size) + ',' + std::to_string(rect.w) + ',' + std::to_string(rect.h) + ',' +
           (look.bold ? 'b' : 'r') + (look.wrap ? 'w' : 'n') + (look.rtl ? 'r' : 'l');
    if (const auto it = fitted_.find(key); it != fitted_.end()) return it->second;
    // Too long for its box: smaller, down to half the designed size, rather than cut or overlapping.
    const int smallest = std::max(1, size / 2);
    int s = size;
    while (true) {
        if (Fits(*Layout(text, look, rect, s), s, rect)) break;
        const int next = static_cast<int>(s * 0.92f);
        if (next < smallest || next == s) break;
        s = next;
    }
    if (fitted_.size() > 4096) fitted_.clear();
    fitted_.emplace(std::move(key), s);
    return s;
}

SceneRenderer::TextResult SceneRenderer::DrawString(const std::string& text, const TextLook& look, const SDL_Rect& rect,
                                                    float scale, float alpha) {
    TextResult result;
    result.x = rect.x;
    result.y = rect.y;
    if (text.empty() || rect.w <= 0) return result;
    int size = std::max(1, static_cast<int>(std::lround(look.fontSize * window_.Scale() * scale)));
    size = FittedSize(text, look, rect, size);
    result.shaped = Layout(text, look, rect, size);
    const ShapedText& shaped = *result.shaped;
    const int w = shaped.Width();
    switch (look.align) {
        case 0: result.x = rect.x; break;
        case 2: result.x = rect.x + rect.w - w; break;
        default: result.x = rect.x + (rect.w - w) / 2; break;
    }
    result.y = rect.y + (rect.h - shaped.Height()) / 2;
    painter_.DrawText(shaped, result.x, result.y, Byte(look.color.a * alpha));
    return result;
}

void SceneRenderer::DrawInputField(Engine::Object& object, const Engine::InputField& field, const SDL_Rect& rect,
                                   Engine::Vector2 scale, float alpha) {
    const Engine::Text* own = Enabled<Engine::Text>(object);
    const Engine::Object* valueChild = object.Find("Text");
    const Engine::Object* placeholderChild = object.Find("Placeholder");
    const Engine::Text* valueText = valueChild ? Enabled<Engine::Text>(*valueChild) : nullptr;
    const Engine::Text* placeholderText = placeholderChild ? Enabled<Engine::Text>(*placeholderChild) : nullptr;
    const Engine::Image* image = Enabled<Engine::Image>(object);
    const bool lightField = image == nullptr || Luminance(image->color) > 0.55f;
    const Engine::Color contrast = FromColour(lightField ? Palette::TextDark : Palette::Text);

    TextLook look;
    if (own) {
        look = LookOf(*own);
    } else if (valueText) {
        look = LookOf(*valueText);
    } else if (placeholderText) {
        look = LookOf(*placeholderText);
        look.color = contrast;
    } else {
        look.color = contrast;
        look.align = 2;
    }
    look.wrap = false;
    if (field.contentType != Engine::ContentType::Standard) {
        look.rtl = false;
        look.align = 0;
    }
    const int inset = static_cast<int>(std::lround(20 * window_.Scale() * scale.x));
    const SDL_Rect inner{rect.x + inset, rect.y, std::max(1, rect.w - 2 * inset), rect.h};

    std::string shown = field.text();
    if (field.contentType == Engine::ContentType::Password) {
        shown.clear();
        for (size_t i = 0, n = Engine::Utf8ToUtf16(field.text()).size(); i < n; ++i) shown += "\xE2\x80\xA2";
    }
    TextResult result;
    if (!shown.empty()) {
        result = DrawString(shown, look, inner, scale.y, alpha);
    } else if (placeholderChild == nullptr && !field.placeholder.empty()) {
        DrawString(field.placeholder, look, inner, scale.y, alpha * 0.45f);
    }

    const Engine::InputField* focused = FocusedField();
    if (focused != &field || std::fmod(now_, 1.0) >= 0.6) return;
    const int size = std::max(1, static_cast<int>(std::lround(look.fontSize * window_.Scale() * scale.y)));
    int x = look.align == 0 ? inner.x : look.align == 2 ? inner.x + inner.w : inner.x + inner.w / 2;
    if (result.shaped && !result.shaped->Lines().empty()) {
        const ShapedLine& line = result.shaped->Lines().back();
        x = look.rtl ? result.x + line.x : result.x + line.x + line.width;
    }
    const int h = std::min(rect.h - 4, static_cast<int>(size * 1.2f));
    const int w = std::max(2, window_.ToPixels(4));
    painter_.FillRect({x - w / 2, rect.y + (rect.h - h) / 2, w, h}, ToColour(look.color, alpha));
}

// --- queries

bool SceneRenderer::WasDrawn(const Engine::Object* object) const { return drawnIndex_.count(object) > 0; }

std::optional<SDL_Rect> SceneRenderer::DrawnRect(const Engine::Object* object) const {
    const auto it = drawnIndex_.find(object);
    if (it == drawnIndex_.end()) return std::nullopt;
    return drawn_[it->second].pixels;
}

Engine::Object* SceneRenderer::HitTest(float x, float y) const {
    for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
        if (!it->takesPresses || !Inside(it->design, x, y)) continue;
        if (it->clip && !Inside(*it->clip, x, y)) continue;
        const std::shared_ptr<Engine::Object> hit = it->weak.lock();
        if (!hit || hit->IsDestroyed() || !hit->ActiveInHierarchy()) return nullptr;
        // The press goes to the nearest control at or above the graphic that took it.
        for (Engine::Object* o = hit.get(); o != nullptr; o = o->parent()) {
            if (auto* b = Enabled<Engine::Button>(*o)) return b->interactable ? o : nullptr;
            if (auto* t = Enabled<Engine::Toggle>(*o)) return t->interactable ? o : nullptr;
            if (auto* f = Enabled<Engine::InputField>(*o)) return f->interactable ? o : nullptr;
        }
        return nullptr;
    }
    return nullptr;
}

Engine::InputField* SceneRenderer::FocusedField() const {
    const std::shared_ptr<Engine::Object> o = focused_.lock();
    if (!o || o->IsDestroyed() || !o->ActiveInHierarchy()) return nullptr;
    Engine::InputField* field = Enabled<Engine::InputField>(*o);
    return field != nullptr && field->interactable ? field : nullptr;
}

const SceneRenderer::ScrollArea* SceneRenderer::ScrollAt(float x, float y) const {
    for (auto it = scrollAreas_.rbegin(); it != scrollAreas_.rend(); ++it) {
        if (Inside(it->design, x, y) && (!it->clip || Inside(*it->clip, x, y))) return &*it;
    }
    return nullptr;
}

// --- input

bool SceneRenderer::HandleEvent(const InputEvent& event) {
    using Type = InputEvent::Type;
    switch (event.type) {
        case Type::Quit: return false;
        case Type::PointerDown: OnPointerDown(event.x, event.y); break;
        case Type::PointerMove: OnPointerMove(event.x, event.y); break;
        case Type::PointerUp: OnPointerUp(event.x, event.y); break;
        case Type::Wheel: OnWheel(event.x, event.y, event.wheel); break;
        case Type::Back: Engine::Input::PressBackKey(); break;
        case Type::Text: OnText(event.text); break;
        case Type::Backspace:
            if (FocusedField() != nullptr) {
                Later(focused_.lock(), [](Engine::Object& o) {
                    if (auto* f = o.GetComponent<Engine::InputField>()) f->Backspace();
                });
            } else {
                PressLater("BackspaceKey");
            }
            break;
        case Type::Enter:
            if (FocusedField() != nullptr) {
                Later(focused_.lock(), [](Engine::Object& o) {
                    if (auto* f = o.GetComponent<Engine::InputField>()) f->EndEdit();
                });
                focused_.reset();
            } else {
                PressLater("SendBtn");
            }
            break;
        case Type::Resized: break;
    }
    return true;
}

void SceneRenderer::OnPointerDown(float x, float y) {
    pointerDown_ = true;
    dragging_ = false;
    downX_ = lastX_ = x;
    downY_ = lastY_ = y;
    Engine::Object* target = HitTest(x, y);
    pressed_ = target ? target->weak_from_this() : std::weak_ptr<Engine::Object>();
    pressedRaw_ = target;
    pointerInside_ = target != nullptr;
    // Pressing anywhere but the field being edited ends its editing.
    if (const auto field = focused_.lock(); field && field.get() != target) {
        Later(field, [](Engine::Object& o) {
            if (auto* f = o.GetComponent<Engine::InputField>(); f && f->isFocused) f->EndEdit();
        });
        focused_.reset();
    }
    const ScrollArea* area = ScrollAt(x, y);
    dragArea_ = area ? area->object : std::weak_ptr<Engine::Object>();
    dragRange_ = area ? area->range : 0;
    dragVertical_ = area ? area->vertical : true;
}

void SceneRenderer::OnPointerMove(float x, float y) {
    if (!pointerDown_) return;
    if (pressedRaw_ != nullptr) pointerInside_ = HitTest(x, y) == pressedRaw_;
    if (!dragging_ && !dragArea_.expired()) {
        const float moved = dragVertical_ ? y - downY_ : x - downX_;
        if (std::fabs(moved) > kDragThreshold) {
            dragging_ = true;
            pressed_.reset();
            pressedRaw_ = nullptr;
        }
    }
    if (dragging_) Scroll(dragArea_, dragRange_, dragVertical_ ? y - lastY_ : x - lastX_);
    lastX_ = x;
    lastY_ = y;
}

void SceneRenderer::OnPointerUp(float x, float y) {
    const bool wasDragging = dragging_;
    const std::shared_ptr<Engine::Object> target = pressed_.lock();
    pointerDown_ = dragging_ = pointerInside_ = false;
    pressed_.reset();
    pressedRaw_ = nullptr;
    dragArea_.reset();
    if (wasDragging || !target || HitTest(x, y) != target.get()) return;
    if (Enabled<Engine::Toggle>(*target)) {
        Later(target, [](Engine::Object& o) {
            if (auto* t = o.GetComponent<Engine::Toggle>()) t->Click();
        });
    } else if (Enabled<Engine::Button>(*target)) {
        Later(target, [](Engine::Object& o) {
            if (auto* b = o.GetComponent<Engine::Button>()) b->Click();
        });
    } else if (Enabled<Engine::InputField>(*target)) {
        Focus(target.get());
    }
}

void SceneRenderer::Focus(Engine::Object* field) {
    if (const auto previous = focused_.lock(); previous && previous.get() != field) {
        Later(previous, [](Engine::Object& o) {
            if (auto* f = o.GetComponent<Engine::InputField>(); f && f->isFocused) f->EndEdit();
        });
    }
    focused_ = field->weak_from_this();
    Later(field->shared_from_this(), [](Engine::Object& o) {
        if (auto* f = o.GetComponent<Engine::InputField>(); f && f->interactable) f->isFocused = true;
    });
}

void SceneRenderer::OnWheel(float x, float y, float notches) {
    if (const ScrollArea* area = ScrollAt(x, y)) Scroll(area->object, area->range, notches * kWheelStep);
}

void SceneRenderer::Scroll(const std::weak_ptr<Engine::Object>& area, float range, float designDelta) {
    const auto object = area.lock();
    if (!object || range <= 0) return;
    if (auto* scroll = Enabled<Engine::ScrollRect>(*object)) {
        scroll->normalizedPosition = std::clamp(scroll->normalizedPosition + designDelta / range, 0.0f, 1.0f);
    }
}

void SceneRenderer::OnText(const std::string& text) {
    if (FocusedField() != nullptr) {
        Later(focused_.lock(), [text](Engine::Object& o) {
            if (auto* f = o.GetComponent<Engine::InputField>()) f->AppendTextFromInput(text);
        });
        return;
    }
    // Without a field to type into, typed letters press the on-screen keys of the same letters.
    for (char32_t c : Utf8ToUtf32(text)) {
        PressLater(c == U' ' ? std::string("SpaceKey") : "Key_" + Utf32ToUtf8(std::u32string(1, c)));
    }
}

}  // namespace Render
