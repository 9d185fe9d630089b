#pragma once
// Of two tutorial variants, each carrying one of these, exactly one stays:
// TutorialSelector removes its object on devices with improved tracking,
// PartTutorSelector on devices without it. The capability is read through
// `improvedTracking`, which the scene binds to the start-up check's result
// (none: no improved tracking).
#include <functional>

#include "platform/engine/object.hpp"

namespace norvane {

class TutorialSelector : public engine::Component {
 public:
  std::function<bool()> improvedTracking;
  void Start() override;
  std::string TypeName() const override { return "TutorialSelector"; }
};

class PartTutorSelector : public engine::Component {
 public:
  std::function<bool()> improvedTracking;
  void Start() override;
  std::string TypeName() const override { return "PartTutorSelector"; }
};

// Marks tutorial elements; it does nothing by itself.
class TutorialHidingElements : public engine::Component {
 public:
  std::string TypeName() const override { return "TutorialHidingElements"; }
};

}  // namespace norvane
