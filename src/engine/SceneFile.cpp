// Reading scene files and templates: JSON object descriptions into object trees.
//
// An object description:
//   { "name": "Panel", "tag": "Canvas", "active": true,
//     "rect": { "anchorMin": [0,0], "anchorMax": [1,1], "offsetMin": [0,0], "offsetMax": [0,0],
//               "pivot": [0.5,0.5], "scale": [1,1,1], "rotation": 0 },
//     "image": { "sprite": "heart", "color": "#ffffffff", "fillAmount": 1, "cornerRadius": 0,
//                "preserveAspect": true, "raycastTarget": true },
//     "text": { "text": "...", "fontSize": 36, "color": [r,g,b,a], "align": "center|left|right",
//               "rtl": true, "bold": false, "wrap": true },
//     "button": { "interactable": true }, "toggle": { "isOn": false }, "slider": { "min": 0, "max": 1,
//     "value": 0, "wholeNumbers": false }, "input": { "text": "", "placeholder": "", "characterLimit": 0,
//     "contentType": "standard|password|integer|email" },
//     "grid": { "cellSize": [w,h], "spacing": [x,y], "padding": [l,r,t,b], "columns": 0 },
//     "vertical": { "spacing": 0, "padding": [l,r,t,b] }, "horizontal": { ... },
//     "fitter": { "horizontal": "unconstrained|preferred", "vertical": "..." }, "scroll": { "vertical": true
//     }, "animator": { "bools": { "Win": false }, "ints": { "Mode": 0 },
//                   "effects": [ { "param": "Win", "target": "Box", "show": true, "equals": 2,
//                                  "whenTrue": true, "slideFrom": [0,-200], "seconds": 0.25 } ] },
//     "audio": { "clip": "click", "volume": 1, "loop": false },
//     "children": [ ... ] }
// A scene file: { "objects": [ ... ], "templates": { "Name": { object }, ... } }.
// A shared template file assets/templates/NAME.json holds one object description.

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Animator.h"
#include "engine/Audio.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Ui.h"

namespace Engine {

using Json = nlohmann::json;

namespace {

// Turns one parsed JSON description into a live Object tree. Build walks the description
// recursively and uses the small typed getters, which share one policy: an absent key gives the
// caller's fallback, while a key that is present with the wrong type, null included, ends in Fail.
// The only state is the file name for messages, so one Reader can build many trees in turn.
// Unknown keys are ignored without a message.
class Reader {
public:
    Reader(std::string file) : file_(std::move(file)) {}

    // Every rule broken in a description ends here, so each message carries the file and the
    // object path, such as: object "Canvas/Panel": "fontSize" must be a number. Because it is
    // [[noreturn]], the functions and lambdas below can end in a call to it without returning a
    // value.
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw SceneError(file_ + ": object \"" + where + "\": " + what);
    }

    // Accepts JSON integers and fractions alike. Callers that need an int cast the result, which
    // drops the fraction: a fontSize of 36.9 becomes 36.
    float Number(const Json& j, const char* key, const std::string& where, float fallback) const {
        auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (!it->is_number()) Fail(where, std::string("\"") + key + "\" must be a number");
        return it->get<float>();
    }
    bool Bool(const Json& j, const char* key, const std::string& where, bool fallback) const {
        auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (!it->is_boolean()) Fail(where, std::string("\"") + key + "\" must be true or false");
        return it->get<bool>();
    }
    std::string String(const Json& j, const char* key, const std::string& where, std::string fallback) const {
        auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (!it->is_string()) Fail(where, std::string("\"") + key + "\" must be a string");
        return it->get<std::string>();
    }
    // The key must exist, since at() throws the JSON library's own exception instead of a
    // SceneError that names the object. Callers therefore test for the key first. The length must
    // match exactly, which is what lets them index the result without further checks.
    std::vector<float> Numbers(const Json& j, const char* key, const std::string& where, size_t count) const {
        const Json& a = j.at(key);
        if (!a.is_array() || a.size() != count)
            Fail(where,
                 std::string("\"") + key + "\" must be an array of " + std::to_string(count) + " numbers");
        std::vector<float> out;
        for (const auto& v : a) {
            if (!v.is_number())
                Fail(where, std::string("\"") + key + "\" must be an array of " + std::to_string(count) +
                                " numbers");
            out.push_back(v.get<float>());
        }
        return out;
    }
    Vector2 Vec2(const Json& j, const char* key, const std::string& where, Vector2 fallback) const {
        if (!j.contains(key)) return fallback;
        auto v = Numbers(j, key, where, 2);
        return {v[0], v[1]};
    }
    // The four numbers fill Padding in the order of the file, left, right, top, bottom. An absent
    // key gives a default-constructed Padding.
    Padding Pad(const Json& j, const std::string& where) const {
        if (!j.contains("padding")) return {};
        auto v = Numbers(j, "padding", where, 4);
        return {v[0], v[1], v[2], v[3]};
    }
    // Accepts a hexadecimal string, with or without the leading '#', or an array of exactly four
    // numbers. Alpha may be left out only in the string form.
    Color ColorOf(const Json& j, const char* key, const std::string& where, Color fallback) const {
        auto it = j.find(key);
        if (it == j.end()) return fallback;
        if (it->is_string()) {
            std::string s = it->get<std::string>();
            if (!s.empty() && s[0] == '#') s.erase(0, 1);
            if (s.size() != 6 && s.size() != 8) Fail(where, "colour must be \"#rrggbb\" or \"#rrggbbaa\"");
            // Reads the two hex digits at offset i and scales 0..255 to 0..1. std::stoi throws
            // when it finds no digits to convert, and the catch turns that into a SceneError with
            // the object's path.
            auto byte = [&](size_t i) {
                try {
                    return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0f;
                } catch (...) {
                    Fail(where, "colour must be hexadecimal");
                }
            };
            // "#ff8000" loses its '#' and has 6 digits: byte(0) is 255/255 = 1, byte(2) is
            // 128/255, about 0.502, byte(4) is 0, and alpha falls back to 1. With 8 digits, the
            // last pair is alpha.
            return {byte(0), byte(2), byte(4), s.size() == 8 ? byte(6) : 1.0f};
        }
        // Array components are used as given, on the same 0 to 1 scale that the string form
        // produces.
        auto v = Numbers(j, key, where, 4);
        return {v[0], v[1], v[2], v[3]};
    }
    // The key must be present, as for Numbers. The result is a reference into j, not a copy; the
    // loops over items() in Build depend on that, because a temporary would be gone before the
    // first pass.
    const Json& Section(const Json& j, const char* key, const std::string& where) const {
        const Json& s = j.at(key);
        if (!s.is_object()) Fail(where, std::string("\"") + key + "\" must be an object");
        return s;
    }

    // Builds the object, then its components, then its children by recursion. A failure at any
    // depth throws out of the whole call, so the caller gets either a complete tree or none. No
    // registered set-up runs here; that is left to RunSetup.
    std::shared_ptr<Object> Build(const Json& j, const std::string& parentPath) const {
        // The name isn't known yet, so "?" stands in for it after the parent's path.
        if (!j.is_object()) Fail(parentPath + "/?", "an object description must be a JSON object");
        auto nameIt = j.find("name");
        if (nameIt == j.end() || !nameIt->is_string() || nameIt->get<std::string>().empty())
            Fail(parentPath + "/?", "every object needs a non-empty \"name\"");
        const std::string name = nameIt->get<std::string>();
        // The path has the same form as the one Scene::Get takes: a root "Canvas" gives "Canvas",
        // and its child "Panel" gives "Canvas/Panel". It serves only for error messages.
        const std::string where = parentPath.empty() ? name : parentPath + "/" + name;
        auto o = Object::Create(name);
        o->SetTag(String(j, "tag", where, ""));
        const bool active = Bool(j, "active", where, true);

        if (j.contains("rect")) {
            const Json& r = Section(j, "rect", where);
            RectTransform* rt = o->rect();
            // Each fallback is the value the rect already holds, so a partial "rect" section
            // changes only the keys it names.
            rt->anchorMin = Vec2(r, "anchorMin", where, rt->anchorMin);
            rt->anchorMax = Vec2(r, "anchorMax", where, rt->anchorMax);
            rt->offsetMin = Vec2(r, "offsetMin", where, rt->offsetMin);
            rt->offsetMax = Vec2(r, "offsetMax", where, rt->offsetMax);
            rt->pivot = Vec2(r, "pivot", where, rt->pivot);
            if (r.contains("scale")) {
                auto s = Numbers(r, "scale", where, 3);
                rt->localScale = {s[0], s[1], s[2]};
            }
            rt->rotation = Number(r, "rotation", where, 0);
        }
        if (j.contains("image")) {
            const Json& s = Section(j, "image", where);
            auto* c = o->AddComponent<Image>();
            c->sprite = String(s, "sprite", where, "");
            // The component's own colour is the fallback, so its default is defined in one place,
            // with the component.
            c->color = ColorOf(s, "color", where, c->color);
            c->fillAmount = Number(s, "fillAmount", where, 1);
            c->cornerRadius = Number(s, "cornerRadius", where, 0);
            c->preserveAspect = Bool(s, "preserveAspect", where, true);
            c->raycastTarget = Bool(s, "raycastTarget", where, true);
        }
        if (j.contains("text")) {
            const Json& s = Section(j, "text", where);
            auto* c = o->AddComponent<Text>();
            c->text = String(s, "text", where, "");
            c->fontSize = static_cast<int>(Number(s, "fontSize", where, 36));
            c->color = ColorOf(s, "color", where, c->color);
            // The comparison is exact and case-sensitive: "Left" fails, while an absent key means
            // centred.
            const std::string align = String(s, "align", where, "center");
            if (align == "left")
                c->alignment = TextAlign::Left;
            else if (align == "right")
                c->alignment = TextAlign::Right;
            else if (align == "center")
                c->alignment = TextAlign::Center;
            else
                Fail(where, "\"align\" must be left, center or right");
            // Text is right-to-left unless the file says otherwise, so left-to-right labels must
            // set "rtl": false.
            c->rtl = Bool(s, "rtl", where, true);
            c->bold = Bool(s, "bold", where, false);
            c->wrap = Bool(s, "wrap", where, true);
            c->asTyped = Bool(s, "asTyped", where, false);
        }
        if (j.contains("button")) {
            const Json& s = Section(j, "button", where);
            o->AddComponent<Button>()->interactable = Bool(s, "interactable", where, true);
        }
        if (j.contains("toggle")) {
            const Json& s = Section(j, "toggle", where);
            auto* c = o->AddComponent<Toggle>();
            c->SetIsOn(Bool(s, "isOn", where, false));
            c->interactable = Bool(s, "interactable", where, true);
        }
        if (j.contains("slider")) {
            const Json& s = Section(j, "slider", where);
            auto* c = o->AddComponent<Slider>();
            c->minValue = Number(s, "min", where, 0);
            c->maxValue = Number(s, "max", where, 1);
            c->wholeNumbers = Bool(s, "wholeNumbers", where, false);
            c->interactable = Bool(s, "interactable", where, true);
            // The value goes in last, once the range and the whole-number mode from the file are
            // in place, and through the setter that raises no change notification, since loading
            // is not a user's edit.
            c->SetValueWithoutNotify(Number(s, "value", where, 0));
        }
        if (j.contains("input")) {
            const Json& s = Section(j, "input", where);
            auto* c = o->AddComponent<InputField>();
            c->placeholder = String(s, "placeholder", where, "");
            c->characterLimit = static_cast<int>(Number(s, "characterLimit", where, 0));
            const std::string type = String(s, "contentType", where, "standard");
            // "standard" assigns nothing and leaves the component's initial content type. An
            // unknown word is an error, so a misspelt "password" can't quietly become a plain
            // field.
            if (type == "password")
                c->contentType = ContentType::Password;
            else if (type == "integer")
                c->contentType = ContentType::IntegerNumber;
            else if (type == "email")
                c->contentType = ContentType::EmailAddress;
            else if (type != "standard")
                Fail(where, "\"contentType\" must be standard, password, integer or email");
            // Set after the limit and the content type, so SetText runs on a field that is already
            // configured.
            c->SetText(String(s, "text", where, ""));
        }
        if (j.contains("grid")) {
            const Json& s = Section(j, "grid", where);
            auto* c = o->AddComponent<GridLayoutGroup>();
            c->cellSize = Vec2(s, "cellSize", where, c->cellSize);
            c->spacing = Vec2(s, "spacing", where, c->spacing);
            c->padding = Pad(s, where);
            c->constraintCount = static_cast<int>(Number(s, "columns", where, 0));
        }
        // Both keys create a VerticalLayoutGroup; its horizontal flag alone tells a row from a
        // column. Code that searches for layout groups must check that flag, not just the type.
        for (const char* key : {"vertical", "horizontal"}) {
            if (!j.contains(key)) continue;
            const Json& s = Section(j, key, where);
            auto* c = o->AddComponent<VerticalLayoutGroup>();
            c->spacing = Number(s, "spacing", where, 0);
            c->padding = Pad(s, where);
            c->horizontal = std::string(key) == "horizontal";
        }
        if (j.contains("fitter")) {
            const Json& s = Section(j, "fitter", where);
            auto* c = o->AddComponent<ContentSizeFitter>();
            // An absent key and an empty string both give the fallback, which differs by axis:
            // "fitter": {} leaves the width unconstrained and fits the height to the preferred
            // size.
            auto mode = [&](const char* k, FitMode fallback) {
                const std::string v = String(s, k, where, "");
                if (v.empty()) return fallback;
                if (v == "preferred") return FitMode::PreferredSize;
                if (v == "unconstrained") return FitMode::Unconstrained;
                Fail(where, "fitter modes are preferred or unconstrained");
            };
            c->horizontalFit = mode("horizontal", FitMode::Unconstrained);
            c->verticalFit = mode("vertical", FitMode::PreferredSize);
        }
        if (j.contains("scroll")) {
            const Json& s = Section(j, "scroll", where);
            o->AddComponent<ScrollRect>()->vertical = Bool(s, "vertical", where, true);
        }
        if (j.contains("audio")) {
            const Json& s = Section(j, "audio", where);
            auto* c = o->AddComponent<AudioSource>();
            c->clip = String(s, "clip", where, "");
            c->volume = Number(s, "volume", where, 1);
            c->loop = Bool(s, "loop", where, false);
        }
        if (j.contains("animator")) {
            const Json& s = Section(j, "animator", where);
            auto* c = o->AddComponent<Animator>();
            if (s.contains("bools")) {
                for (auto& [k, v] : Section(s, "bools", where).items()) {
                    if (!v.is_boolean()) Fail(where, "animator bool \"" + k + "\" must be true or false");
                    c->DeclareBool(k, v.get<bool>());
                }
            }
            if (s.contains("ints")) {
                for (auto& [k, v] : Section(s, "ints", where).items()) {
                    // Stricter than Number: 2.0 is rejected here because JSON stores it as a
                    // floating-point value, while 2 is accepted.
                    if (!v.is_number_integer()) Fail(where, "animator int \"" + k + "\" must be an integer");
                    c->DeclareInteger(k, v.get<int>());
                }
            }
            if (s.contains("effects")) {
                const Json& list = s.at("effects");
                if (!list.is_array()) Fail(where, "animator \"effects\" must be an array");
                for (const Json& e : list) {
                    if (!e.is_object()) Fail(where, "each animator effect must be an object");
                    AnimatorEffect effect;
                    effect.param = String(e, "param", where, "");
                    effect.target = String(e, "target", where, "");
                    // An empty string is also what String returns for a missing key, so this one
                    // test covers both cases. It doesn't check that the parameter was declared or
                    // that the target exists.
                    if (effect.param.empty() || effect.target.empty())
                        Fail(where, "an animator effect needs \"param\" and \"target\"");
                    // Assigned only when the key is present; otherwise the effect keeps the
                    // initial value that AnimatorEffect gives it.
                    if (e.contains("equals")) effect.equals = static_cast<int>(Number(e, "equals", where, 0));
                    effect.whenTrue = Bool(e, "whenTrue", where, true);
                    effect.show = Bool(e, "show", where, true);
                    effect.slideFrom = Vec2(e, "slideFrom", where, {0, 0});
                    effect.seconds = Number(e, "seconds", where, 0.25f);
                    c->effects.push_back(effect);
                }
            }
        }
        if (j.contains("children")) {
            const Json& kids = j.at("children");
            if (!kids.is_array()) Fail(where, "\"children\" must be an array");
            // Children are attached in array order. The shared_ptr that Build returns is a
            // temporary that ends with this statement, so the child lives on through the ownership
            // SetParent establishes.
            for (const Json& k : kids) Build(k, where)->SetParent(o.get());
        }
        // Applied once components and children are attached, so an inactive object still has its
        // full subtree and can be switched on later without loading anything.
        o->SetActive(active);
        return o;
    }

private:
    std::string file_;
};

// Reports both an unreadable file and bad syntax as SceneError with the path in front. An empty
// file counts as bad syntax, because the parser needs at least one value.
Json ParseFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SceneError(path + ": cannot open the file");
    std::stringstream buffer;
    buffer << in.rdbuf();
    try {
        return Json::parse(buffer.str());
    } catch (const Json::parse_error& e) {
        throw SceneError(path + ": not valid JSON: " + e.what());
    }
}

// Process-wide template state. The mutex guards every other member, so take it before touching
// them.
struct TemplateTables {
    std::mutex mutex;
    std::map<std::string, std::function<void(Object&)>> setups;
    bool sharedLoaded = false;
    std::map<std::string, std::shared_ptr<Template>> shared;
};

// A function-local static is built on first use, so set-ups can be registered from static
// initialisers in other source files, whatever order those run in.
TemplateTables& Tables() {
    static TemplateTables tables;
    return tables;
}

}  // namespace

// The description must point to an nlohmann::json object, because Build casts it back to that
// type. The shared_ptr<const void> keeps the JSON type out of the interface and still frees the
// value correctly, as the deleter was fixed when it was created.
Template::Template(std::string name, std::string sourceFile, std::shared_ptr<const void> description)
    : name_(std::move(name)), sourceFile_(std::move(sourceFile)), description_(std::move(description)) {}

// Each call reads the stored description again and returns a new, independent tree with no parent.
// The template itself is not changed.
std::shared_ptr<Object> Template::Build() const {
    const Json& j = *static_cast<const Json*>(description_.get());
    return Reader(sourceFile_).Build(j, "");
}

// A second registration under the same name replaces the first.
void Template::RegisterSetup(const std::string& templateName, std::function<void(Object&)> setup) {
    std::lock_guard lock(Tables().mutex);
    Tables().setups[templateName] = std::move(setup);
}

void Template::RunSetup(const std::string& templateName, Object& clone) {
    // The function is copied under the lock and called after it is released. The mutex is not
    // recursive, so a set-up that instantiates another template, or registers one, would deadlock
    // if it ran with the lock held.
    std::function<void(Object&)> setup;
    {
        std::lock_guard lock(Tables().mutex);
        auto it = Tables().setups.find(templateName);
        if (it != Tables().setups.end()) setup = it->second;
    }
    if (setup) setup(clone);
}

// The first call reads the whole template folder; later calls only look in the map. The key is the
// file name without its extension, not the "name" inside: Row.json is found as "Row". The table
// owns the result, so don't keep the pointer across ReloadShared. An unknown name gives null.
const Template* Template::Shared(const std::string& name) {
    TemplateTables& t = Tables();
    std::lock_guard lock(t.mutex);
    if (!t.sharedLoaded) {
        // Set before the scan, so broken files are logged once and not again on each lookup.
        t.sharedLoaded = true;
        const std::string dir = Paths::Asset("templates");
        std::error_code ec;
        // With the error_code overload, a folder that can't be opened yields an empty range, so
        // the game simply has no shared templates.
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (entry.path().extension() != ".json") continue;
            const std::string file = entry.path().string();
            // The try sits inside the loop, so a broken file is logged and skipped while the
            // others still load. Scene templates differ: there, an error fails the whole scene.
            try {
                auto json = std::make_shared<Json>(ParseFile(file));
                Reader(file).Build(*json, "");  // validate now, so a broken file is reported once
                const std::string templateName = entry.path().stem().string();
                t.shared[templateName] = std::make_shared<Template>(templateName, file, json);
            } catch (const std::exception& e) {
                Log::Error(std::string("[Templates] ") + e.what());
            }
        }
    }
    auto it = t.shared.find(name);
    return it == t.shared.end() ? nullptr : it->second.get();
}

// Only empties the table; the next Shared call scans the folder again. Registered set-ups stay, as
// they come from code and not from files.
void Template::ReloadShared() {
    std::lock_guard lock(Tables().mutex);
    Tables().sharedLoaded = false;
    Tables().shared.clear();
}

// Builds the whole scene before returning it, and an exception on the way frees what was built so
// far. Both "objects" and "templates" are optional, so {} gives an empty scene. Making the scene
// active and running its set-up are left to the caller.
std::shared_ptr<Scene> BuildSceneFromFile(const std::string& name) {
    const std::string path = Paths::Asset("scenes/" + name + ".json");
    if (!std::filesystem::exists(path)) throw SceneError(path + ": no such scene file");
    Json j = ParseFile(path);
    if (!j.is_object()) throw SceneError(path + ": a scene file must be a JSON object");
    Reader reader(path);
    auto scene = std::make_shared<Scene>();
    scene->name_ = name;
    if (j.contains("objects")) {
        if (!j["objects"].is_array()) throw SceneError(path + ": \"objects\" must be an array");
        // Roots keep the order of the file. The empty parent path makes each object's path start
        // at its own name.
        for (const Json& o : j["objects"]) scene->roots_.push_back(reader.Build(o, ""));
    }
    if (j.contains("templates")) {
        if (!j["templates"].is_object()) throw SceneError(path + ": \"templates\" must be an object");
        for (auto& [key, value] : j["templates"].items()) {
            // Copied because the template keeps its description for later clones, while j ends
            // with this function.
            auto json = std::make_shared<Json>(value);
            // The key doubles as the object's name when none is given: "Row": { "image": {} }
            // builds an object called "Row". With an explicit "name", clones use that, but lookup
            // still goes by the key.
            if (!json->contains("name")) (*json)["name"] = key;
            reader.Build(*json, "");  // validate now
            scene->templates_[key] = std::make_shared<Template>(key, path, json);
        }
    }
    return scene;
}

}  // namespace Engine
