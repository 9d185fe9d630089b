#pragma once
// Moving between scenes once the start-up has run: the home button of the AR
// scenes, the start menu's clean-up, the portal scene's activation and the
// phone's back key.
#include <string>

#include "platform/engine/object.hpp"

namespace norvane {

// The home button of the AR scenes: back to the start menu.
class GoHomeBtnCOntroller : public engine::Component {
 public:
  void Start() override;
  // Loads the start menu; the AR scene that holds the button goes once it has
  // loaded. The mode is left as it is.
  void GoHome();
  std::string TypeName() const override { return "GoHomeBtnCOntroller"; }
};

// Unloads the start menu when its own scene starts (devices with the menu).
class SceneUnloader : public engine::Component {
 public:
  void Start() override;
  std::string TypeName() const override { return "SceneUnloader"; }
};

// Makes its own scene the active scene.
class PortatlSceneActivator : public engine::Component {
 public:
  void ActivateScene();
  std::string TypeName() const override { return "PortatlSceneActivator"; }
};

// The back key pressed twice within half a second sends the application to
// the background (Android; other platforms have no back key).
class BackExit : public engine::Component {
 public:
  float timer = 0;
  void Update() override;
  std::string TypeName() const override { return "BackExit"; }
};

}  // namespace norvane
