#pragma once
// Object templates: a named recipe that builds an object tree. Instantiating
// one runs the creation callbacks of the new instance inside the call.
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/object.hpp"

namespace engine {

class ObjectTemplate {
 public:
  using Build = std::function<void(GameObject& root)>;
  ObjectTemplate() = default;
  ObjectTemplate(std::string name, Build build) : name_(std::move(name)), build_(std::move(build)) {}
  const std::string& Name() const { return name_; }
  bool Valid() const { return static_cast<bool>(build_); }
  const Build& Builder() const { return build_; }

 private:
  std::string name_;
  Build build_;
};

// Instantiates `t` as a child of `parent` (the active scene's root when none).
// The instance is named after the template. Returns none for an empty template.
GameObject* Instantiate(const ObjectTemplate& t, Transform* parent = nullptr, bool asUI = false);

}  // namespace engine
