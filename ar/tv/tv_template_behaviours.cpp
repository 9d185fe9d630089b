/*
 * Adds the placement helpers to a TV instance and fills in their references and values. The four
 * parts are looked up first, so a root that lacks one gets no helper at all. Floor and wall values
 * start equal; a turning screen then replaces only the wall side.
 */
#include "ar/tv/tv_template_behaviours.hpp"

#include "ar/tv/leg_toggle.hpp"
#include "ar/tv/tv_prefab_rotator.hpp"
#include "ar/tv/tv_prefab_screen.hpp"
#include "core/tv_template.hpp"

namespace norvane {

void InstallTVTemplateBehaviours() {
  // A function-local static is initialised once, so repeated calls cannot add the hook twice.
  static const int id = TVTemplateDecorators::Add(AddTVTemplateBehaviours);
  (void)id;
}

void AddTVTemplateBehaviours(engine::GameObject& root, const TVTemplateData& data) {
  engine::Transform& r = root.transform();
  engine::Transform* panel = r.Find(TVParts::kPanel);
  engine::Transform* screen = r.Find(std::string(TVParts::kPanel) + "/" + TVParts::kScreen);
  engine::Transform* shadow = r.Find(std::string(TVParts::kPanel) + "/" + TVParts::kWallShadow);
  engine::Transform* leg = r.Find(TVParts::kLeg);
  if (!panel || !screen || !shadow || !leg) return;  // not one of our templates

  LegToggle& legs = root.AddComponent<LegToggle>();
  legs.Leg = leg->gameObject();
  legs.WallShadow = shadow->gameObject();

  // The stand does not turn with the placement.
  TVPrefabRotator& rotator = root.AddComponent<TVPrefabRotator>();
  rotator.targetObject = leg;

  const engine::Vec3 centre = panel->LocalPosition();
  TVPrefabScreenRotator& pose = panel->gameObject().AddComponent<TVPrefabScreenRotator>();
  pose.floorPosition = pose.wallPosition = centre;
  TVPrefabScreenTexture& picture = screen->gameObject().AddComponent<TVPrefabScreenTexture>();
  picture.floorTexture = picture.wallTexture = TVScreenPictures::Landscape();
  if (data.TurningScreen) {
    const engine::Vec3 size = screen->gameObject().GetComponent<TVShape>()->Size;
    pose.wallRotation = {0, 0, 90};
    // The lift takes the outer size, with the bezel on both sides: a 100 by 60 screen with a bezel
    // of 2 passes 104 and 64.
    pose.wallPosition = centre + engine::Vec3(0, PortraitLift(size.x + 2 * data.Bezel, size.y + 2 * data.Bezel), 0);
    picture.wallTexture = TVScreenPictures::Portrait();
  }
}

}  // namespace norvane
