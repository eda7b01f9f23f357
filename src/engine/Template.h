#pragma once
// A template (prefab): an object tree described in a scene file's "templates" section or in
// assets/templates/NAME.json, cloned by Runtime::Instantiate. A template may have a set-up function
// (registered by name) that attaches game components to each clone and wires their fields.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Engine {

class Object;

class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Template {
public:
    Template(std::string name, std::string sourceFile, std::shared_ptr<const void> description);
    const std::string& name() const { return name_; }
    const std::string& sourceFile() const { return sourceFile_; }

    // Builds a fresh, detached copy of the tree (set-up not yet run).
    std::shared_ptr<Object> Build() const;

    static void RegisterSetup(const std::string& templateName, std::function<void(Object&)> setup);
    static void RunSetup(const std::string& templateName, Object& clone);
    // Shared templates from assets/templates/*.json, loaded on first use.
    static const Template* Shared(const std::string& name);
    static void ReloadShared();

private:
    std::string name_;
    std::string sourceFile_;
    std::shared_ptr<const void> description_;  // the parsed object description
};

}  // namespace Engine
