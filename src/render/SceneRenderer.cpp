/*
 * Walks the object tree once per frame, records what it draws in a display list and hands the
 * finished list over to be shown. DrawObject places an object, paints it, enters it in the hit
 * map, plans its children's boxes and then recurses with a context of box, scale, alpha, clip and
 * hittability. Objects named after a shared template directly under a canvas root are put aside
 * and drawn after the rest. Painting and hit testing share this one walk, so input between frames
 * is judged against the boxes last drawn.
 */
#include "render/SceneRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/Animator.h"
#include "engine/Platform.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Strings.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "render/ObjectParts.h"

namespace Render {
namespace {

constexpr float kDisabledAlpha = 0.45f;
constexpr float kPressedScale = 0.96f;

// Clamped before rounding, so values outside 0 to 1 cannot wrap in the byte; 0.5 becomes 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

Colour ToColour(const Engine::Color& c, float alpha) {
    return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a * alpha)};
}

// Alpha is kept, so a pressed object darkens without turning more transparent. The factor has to
// lie between 0 and 1 to stay within a byte.
Colour Darker(Colour c, float f) {
    return {static_cast<uint8_t>(c.r * f), static_cast<uint8_t>(c.g * f), static_cast<uint8_t>(c.b * f), c.a};
}

// Perceived brightness from 0 to 1, with green weighing most; the weights add up to 1, so white
// gives 1.
float Luminance(const Engine::Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

Engine::Color FromColour(Colour c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

// Without a first rectangle the second is returned whole. Rectangles that do not meet give a zero
// size rather than a negative one, and DrawObject skips whatever is clipped to that.
DesignRect Intersect(const std::optional<DesignRect>& a, const DesignRect& b) {
    if (!a) return b;
    const float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
    const float x1 = std::min(a->x + a->w, b.x + b.w), y1 = std::min(a->y + a->h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace

// Several members are built from others, such as fitter_ from shaper_ and shaper_ from fonts_. C++
// builds them in the order the class declares them, not the order written here, so reordering the
// declarations needs care.
SceneRenderer::SceneRenderer(Window& window)
    : window_(window),
      shaper_(fonts_, 1024),
      painter_(window.Renderer()),
      fitter_(shaper_),
      layout_(window, fitter_),
      input_(hits_),
      frames_(window, painter_, sprites_) {}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::Draw() {
    // Cleared before the early return below, so nothing can be hit while there is no runtime or
    // window to draw.
    hits_.Clear();
    overlay_.clear();
    list_.Clear();
    Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
    if (runtime == nullptr || !window_.Ok()) {
        frames_.Invalidate();
        window_.BeginFrame(Palette::Background);
        return;
    }
    now_ = runtime->unscaledTime();
    // Layout and transitions start their frame before the walk, because DrawObject asks both about
    // every object it visits.
    layout_.BeginFrame(shake_.Update(now_, Engine::Platform::VibrationCount()));
    transitions_.BeginFrame(now_, runtime->frameCount());
    // Read once, so the whole walk sees the same pressed and focused objects. The owning pointers
    // are released after it, so they do not keep an object alive between frames.
    pressed_ = input_.Pressed();
    focused_ = input_.Focused();

    Context root;
    root.parent = {0, 0, static_cast<float>(window_.DesignWidth()),
                   static_cast<float>(window_.DesignHeight())};
    const std::vector<std::shared_ptr<Engine::Object>> roots = runtime->Roots();
    for (const auto& object : roots) DrawObject(*object, root);
    // Boxes and notifications last: they belong above the whole scene.
    for (size_t i = 0; i < overlay_.size(); ++i) DrawObject(*overlay_[i].first, overlay_[i].second);
    overlay_.clear();
    pressed_.reset();
    focused_.reset();
    frames_.Show(list_, Palette::Background);
}

bool SceneRenderer::HandleEvent(const InputEvent& event) {
    // A new size or lost render targets: the kept frame is no good any more.
    if (event.type == InputEvent::Type::Resized) frames_.Invalidate();
    return input_.HandleEvent(event);
}

void SceneRenderer::UseClip(const std::optional<DesignRect>& clip) {
    list_.SetClip(clip ? std::optional<SDL_Rect>(window_.ToPixels(*clip)) : std::nullopt);
}

bool SceneRenderer::IsOverlay(const Engine::Object& object) {
    // The template lookup is made the first time a name is met, and the remembered answer serves
    // later calls.
    auto it = overlayNames_.find(object.name());
    if (it == overlayNames_.end()) {
        it = overlayNames_.emplace(object.name(), Engine::Template::Shared(object.name()) != nullptr).first;
    }
    return it->second;
}

void SceneRenderer::DrawObject(Engine::Object& object, const Context& context) {
    const TransitionEffect* fx = transitions_.EffectOn(object);
    // An inactive object is still drawn while a transition asks for it, for instance to fade it
    // out.
    if (!object.activeSelf() && !(fx && fx->drawHidden)) return;
    // An empty clip hides the whole subtree, so its children and hit areas are skipped too.
    if (context.clip && (context.clip->w <= 0 || context.clip->h <= 0)) return;

    const ObjectParts parts = PartsOf(object);
    const Engine::RectTransform& rt = *object.rect();
    // Place takes the scale of the ancestors; the object's own scale is applied afterwards about
    // its pivot, and is included in `scale` for its text and children.
    Box box = ScaleAbout(layout_.Place(object, parts, context.parent, context.scale), rt.pivot,
                         {rt.localScale.x, rt.localScale.y});
    const Engine::Vector2 scale{context.scale.x * rt.localScale.x, context.scale.y * rt.localScale.y};
    float alpha = context.alpha;
    bool hittable = context.hittable;
    if (fx) {
        box = box.Moved(fx->offset.x * context.scale.x, fx->offset.y * context.scale.y);
        alpha *= fx->alpha;
        // The flag is handed down, so nothing inside an object that is drawn although hidden can
        // be pressed.
        if (fx->drawHidden) hittable = false;
    }
    const bool disabled = (parts.button && !parts.button->interactable) ||
                          (parts.toggle && !parts.toggle->interactable) ||
                          (parts.input && !parts.input->interactable);
    // Alpha is inherited, so the label and icons fade with the control. A disabled control inside
    // another gets 0.45 * 0.45, about 0.2.
    if (disabled) alpha *= kDisabledAlpha;
    const bool pressed = pressed_.get() == &object;
    // The box shrinks before the children are placed, so they follow its edges, while `scale` and
    // with it the text size stay the same.
    if (pressed) box = ScaleAbout(box, {0.5f, 0.5f}, {kPressedScale, kPressedScale});

    const DesignRect design = layout_.ToDesign(box);
    const SDL_Rect pixels = window_.ToPixels(design);
    // Set again for each object, because the subtree drawn before may have left another clip in
    // the list.
    UseClip(context.clip);
    const float unitsToPixels = window_.Scale() * scale.y;
    // Below about one step in 255 nothing would be seen. Only the painting is skipped: the object
    // still enters the hit map and its children are visited.
    if (alpha > 0.004f) {
        if (parts.input && focused_.get() == &object) {
            const int ring = std::max(2, window_.ToPixels(5));
            const int radius =
                parts.image ? static_cast<int>(std::lround(parts.image->cornerRadius * unitsToPixels)) : 0;
            // Painted before the image, which then covers all but the rim. The radius grows with
            // the ring so that both corners curve about the same centre.
            list_.FillRoundedRect(
                {pixels.x - ring, pixels.y - ring, pixels.w + 2 * ring, pixels.h + 2 * ring}, radius + ring,
                Palette::Primary.WithAlpha(Byte(alpha)));
        }
        if (parts.image) DrawImage(*parts.image, pixels, alpha, unitsToPixels, pressed, -rt.rotation);
        // A slider or toggle without children has no pictures of its own, so a plain one is drawn
        // for it.
        if (parts.slider && object.ChildCount() == 0)
            DrawSlider(parts.slider->normalizedValue(), pixels, alpha);
        if (parts.toggle && object.ChildCount() == 0) DrawSwitch(parts.toggle->isOn(), pixels, alpha);
        // An input field with a Text component on the same object uses it for its look only; the
        // value is drawn once, by DrawInputField.
        if (parts.input) {
            DrawInputField(object, *parts.input, pixels, scale, alpha);
        } else if (parts.text && !parts.text->text.empty()) {
            DrawString(parts.text->text, LookOf(*parts.text), pixels, scale.y, alpha);
        }
    }

    // Entered after its own painting and before its children, so the hit map receives objects in
    // painting order. An image that is no raycast target still counts when the object is also a
    // control.
    hits_.AddDrawn(object, design, pixels, context.clip,
                   hittable && ((parts.image && parts.image->raycastTarget) || parts.button || parts.toggle ||
                                parts.input));
    if (parts.animator && object.activeSelf()) transitions_.Note(*parts.animator);

    Context inner;
    inner.parent = box;
    inner.scale = scale;
    inner.alpha = alpha;
    // A scroll view narrows the clip for its children, not for itself.
    inner.clip = parts.scroll ? std::optional<DesignRect>(Intersect(context.clip, design)) : context.clip;
    inner.hittable = hittable;
    // Has to come before the loop below, since Place reads the boxes stored here for each child.
    if (std::optional<ScrollArea> area = layout_.PlanChildren(object, parts, box, scale, inner.clip)) {
        hits_.AddScrollArea(std::move(*area));
    }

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
            // Kept with the context it would have been drawn in, so waiting changes its place in
            // the painting order but not its position.
            overlay_.emplace_back(&child, inner);
            continue;
        }
        DrawObject(child, inner);
    }
}

void SceneRenderer::DrawImage(const Engine::Image& image, const SDL_Rect& rect, float alpha,
                              float unitsToPixels, bool pressed, double angle) {
    Colour colour = ToColour(image.color, alpha);
    if (pressed) colour = Darker(colour, 0.8f);
    const float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
    if (colour.a == 0 || fill <= 0 || rect.w <= 0 || rect.h <= 0) return;
    const int radius = static_cast<int>(std::lround(image.cornerRadius * unitsToPixels));
    if (image.sprite.empty()) {
        SDL_Rect r = rect;
        // A partial fill keeps the left edge and shortens the width.
        r.w = static_cast<int>(std::lround(rect.w * fill));
        if (radius > 0) {
            list_.FillRoundedRect(r, radius, colour);
        } else {
            list_.FillRect(r, colour);
        }
        return;
    }
    const SpriteInfo* info = sprites_.Find(image.sprite);
    SDL_Rect target = rect;
    if (info != nullptr && image.preserveAspect && info->width > 0 && info->height > 0) {
        // The smaller ratio fits the whole picture inside. A 200 by 100 sprite in a 100 by 100
        // rectangle gets k = 0.5, becomes 100 by 50 and sits 25 below the top.
        const float k =
            std::min(static_cast<float>(rect.w) / info->width, static_cast<float>(rect.h) / info->height);
        target.w = std::max(1, static_cast<int>(std::lround(info->width * k)));
        target.h = std::max(1, static_cast<int>(std::lround(info->height * k)));
        target.x = rect.x + (rect.w - target.w) / 2;
        target.y = rect.y + (rect.h - target.h) / 2;
    }
    // The picture is made now (and kept by the library), so a sprite that cannot be loaded shows its
    // placeholder; the display list draws it by name and size.
    SDL_Texture* texture =
        info != nullptr ? sprites_.Texture(window_.Renderer(), image.sprite, target.w, target.h) : nullptr;
    // Reached for an unknown sprite name as well as for a picture that could not be made.
    if (texture == nullptr) {
        list_.FillRoundedRect(target, radius, Palette::Placeholder.WithAlpha(colour.a));
        return;
    }
    // The full size is kept apart from the shortened target, because the list finds the picture by
    // the size it was made at.
    const int madeWidth = target.w;
    const int madeHeight = target.h;
    std::optional<SDL_Rect> source;
    if (fill < 1) {
        int tw = 0, th = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        // Source and target are shortened by the same fraction, so the picture is cut off rather
        // than squeezed. At fill 0.5 the left half appears at its normal proportions.
        source = SDL_Rect{0, 0, static_cast<int>(std::lround(tw * fill)), th};
        target.w = static_cast<int>(std::lround(target.w * fill));
    }
    list_.DrawSprite(image.sprite, madeWidth, madeHeight, source, target, colour, angle);
}

void SceneRenderer::DrawSlider(float value, const SDL_Rect& rect, float alpha) {
    // Half the height as radius gives the track and its fill round ends.
    const int radius = rect.h / 2;
    list_.FillRoundedRect(rect, radius, Palette::Disabled.WithAlpha(Byte(0.5f * alpha)));
    SDL_Rect fill = rect;
    fill.w = static_cast<int>(std::lround(rect.w * std::clamp(value, 0.0f, 1.0f)));
    list_.FillRoundedRect(fill, radius, Palette::Primary.WithAlpha(Byte(alpha)));
}

void SceneRenderer::DrawSwitch(bool on, const SDL_Rect& rect, float alpha) {
    // The track is twice as wide as high and centred. A 100 by 80 rectangle gives a 100 by 50
    // track with inset 5 and a knob of 40, which starts at 5 when off and at 55 when on.
    const int h = std::min(rect.h, rect.w / 2);
    const int w = h * 2;
    const SDL_Rect track{rect.x + (rect.w - w) / 2, rect.y + (rect.h - h) / 2, w, h};
    list_.FillRoundedRect(track, h / 2, (on ? Palette::Primary : Palette::Disabled).WithAlpha(Byte(alpha)));
    const int inset = std::max(2, h / 10);
    const int knob = h - 2 * inset;
    const int x = on ? track.x + track.w - inset - knob : track.x + inset;
    list_.FillRoundedRect({x, track.y + inset, knob, knob}, knob / 2, Palette::Text.WithAlpha(Byte(alpha)));
}

SceneRenderer::TextResult SceneRenderer::DrawString(const std::string& text, const TextLook& look,
                                                    const SDL_Rect& rect, float scale, float alpha) {
    TextResult result;
    result.x = rect.x;
    result.y = rect.y;
    // The result then has no shaped text, which the caret code checks before using it.
    if (text.empty() || rect.w <= 0) return result;
    int size = std::max(1, static_cast<int>(std::lround(look.fontSize * window_.Scale() * scale)));
    // The rounded design size is the starting point; the fitter settles the size for this
    // rectangle before the text is laid out.
    size = fitter_.FittedSize(text, look, rect, size);
    result.shaped = fitter_.Layout(text, look, rect, size);
    const ShapedText& shaped = *result.shaped;
    const int w = shaped.Width();
    // 0 aligns left, 2 aligns right and any other value centres. The position goes back to the
    // caller, which places the caret by it.
    switch (look.align) {
        case 0:
            result.x = rect.x;
            break;
        case 2:
            result.x = rect.x + rect.w - w;
            break;
        default:
            result.x = rect.x + (rect.w - w) / 2;
            break;
    }
    result.y = rect.y + (rect.h - shaped.Height()) / 2;
    list_.DrawText(result.shaped, result.x, result.y, Byte(look.color.a * alpha));
    return result;
}

void SceneRenderer::DrawInputField(Engine::Object& object, const Engine::InputField& field,
                                   const SDL_Rect& rect, Engine::Vector2 scale, float alpha) {
    const Engine::Text* own = Enabled<Engine::Text>(object);
    const Engine::Object* valueChild = object.Find("Text");
    const Engine::Object* placeholderChild = object.Find("Placeholder");
    const Engine::Text* valueText = valueChild ? Enabled<Engine::Text>(*valueChild) : nullptr;
    const Engine::Text* placeholderText =
        placeholderChild ? Enabled<Engine::Text>(*placeholderChild) : nullptr;
    const Engine::Image* image = Enabled<Engine::Image>(object);
    // A field without an image counts as light and gets dark text.
    const bool lightField = image == nullptr || Luminance(image->color) > 0.55f;
    const Engine::Color contrast = FromColour(lightField ? Palette::TextDark : Palette::Text);

    TextLook look;
    // The look comes from the field's own text, then its value child, then its placeholder. The
    // placeholder lends its font but not its colour, so typed text stands out from the hint.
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
    look.asTyped = true;
    // Content of a special kind, passwords included, runs from left to right and starts at the
    // left.
    if (field.contentType != Engine::ContentType::Standard) {
        look.rtl = false;
        look.align = 0;
    }
    const int inset = static_cast<int>(std::lround(20 * window_.Scale() * scale.x));
    // At least one pixel wide, because DrawString draws nothing in an empty rectangle.
    const SDL_Rect inner{rect.x + inset, rect.y, std::max(1, rect.w - 2 * inset), rect.h};

    std::string shown = field.text();
    if (field.contentType == Engine::ContentType::Password) {
        shown.clear();
        // One mark for each UTF-16 unit. Counting the bytes of the UTF-8 text instead would show
        // two marks for a single Persian letter.
        for (size_t i = 0, n = Engine::Utf8ToUtf16(field.text()).size(); i < n; ++i) shown += "\xE2\x80\xA2";
    }
    TextResult result;
    if (!shown.empty()) {
        result = DrawString(shown, look, inner, scale.y, alpha);
    } else if (placeholderChild == nullptr && !field.placeholder.empty()) {
        // A placeholder child is drawn by DrawObject, so this stands in when the field has none.
        // The result is not kept, which leaves the caret at its empty-field position.
        DrawString(field.placeholder, look, inner, scale.y, alpha * 0.45f);
    }

    // The caret blinks in the field being edited.
    if (input_.FocusedField() != &field || std::fmod(now_, 1.0) >= 0.6) return;
    const int size = std::max(1, static_cast<int>(std::lround(look.fontSize * window_.Scale() * scale.y)));
    const int h = std::min(rect.h - 4, static_cast<int>(size * 1.2f));
    const int w = std::max(2, window_.ToPixels(4));
    // Where the caret stands in an empty field: at the edge the text starts from, or in the middle
    // when centred.
    int x = look.align == 0 ? inner.x : look.align == 2 ? inner.x + inner.w : inner.x + inner.w / 2;
    if (result.shaped && !result.shaped->Lines().empty()) {
        // After the last letter with a little room, so the caret never covers that letter.
        const ShapedLine& line = result.shaped->Lines().back();
        const int gap = w / 2 + std::max(1, window_.ToPixels(6));
        // In right-to-left text the last letter is at the line's left end, so the caret goes to
        // the left of it.
        x = look.rtl ? result.x + line.x - gap : result.x + line.x + line.width + gap;
    }
    list_.FillRect({x - w / 2, rect.y + (rect.h - h) / 2, w, h}, ToColour(look.color, alpha));
}

}  // namespace Render
