/*
 * Lays a touch rectangle over the TV as it appears on screen. Each LateUpdate takes the current TV
 * from the controller, ScreenBounds projects the boxes of its shapes to one pixel rectangle, and
 * Cover converts that to the parent's units, so the area follows both camera and TV.
 */
#include "ar/portal/tv_touch_area.hpp"

#include <algorithm>
#include <array>

#include "ar/portal/portal_tv_controller.hpp"
#include "core/tv_template.hpp"

namespace norvane {

std::optional<engine::Rect> TVTouchArea::ScreenBounds(const engine::GameObject& object, const engine::Camera& cam) {
  engine::Vec2 lo{0}, hi{0};
  bool any = false;
  for (const TVShape* shape : object.GetComponentsInChildren<TVShape>()) {
    const engine::Vec3 h = shape->Size * 0.5f;
    const engine::Mat4 m = shape->transform().LocalToWorld();
    for (int i = 0; i < 8; ++i) {
      // The three bits of i pick the signs: 5, binary 101, gives (h.x, -h.y, h.z).
      const engine::Vec3 corner{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
      const engine::Vec3 s = cam.WorldToScreenPoint(engine::Vec3(m * engine::Vec4(corner, 1)));
      // A corner behind the camera would project to a misleading place, so only those beyond the
      // near plane count.
      if (s.z <= cam.nearClipPlane) continue;
      const engine::Vec2 p{s.x, s.y};
      lo = any ? glm::min(lo, p) : p;
      hi = any ? glm::max(hi, p) : p;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  const engine::Vec2 screen{static_cast<float>(cam.PixelWidth()), static_cast<float>(cam.PixelHeight())};
  lo = glm::clamp(lo, engine::Vec2(0), screen);
  hi = glm::clamp(hi, engine::Vec2(0), screen);
  // Clamping flattens a TV that is wholly off screen: x from -300 to -50 becomes 0 to 0, which
  // counts as nothing to cover.
  if (hi.x <= lo.x || hi.y <= lo.y) return std::nullopt;
  return engine::Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void TVTouchArea::Cover(const engine::Rect& screen) {
  engine::Transform& t = transform();
  // Screen pixels to the parent rectangle's units.
  engine::Vec2 scale{1}, origin{0};
  if (const engine::Transform* parent = t.Parent()) {
    const engine::Rect pr = parent->ScreenRect();
    const engine::Vec2 ps = parent->RectSize();
    // A parent 2000 pixels wide and 1000 units across gives 0.5, so a pixel offset of 600 becomes
    // 300 units. An empty parent keeps the scale at 1, which avoids dividing by zero.
    if (pr.width > 0 && pr.height > 0) scale = ps / engine::Vec2(pr.width, pr.height);
    origin = {pr.x, pr.y};
  }
  // With both anchors and the pivot in the same corner, the anchored position is that corner's
  // offset and the size delta is the full size.
  t.SetAnchors({0, 0}, {0, 0});
  t.SetPivot({0, 0});
  t.SetAnchoredPosition((engine::Vec2(screen.x, screen.y) - origin) * scale);
  t.SetSizeDelta(engine::Vec2(screen.width, screen.height) * scale);
}

void TVTouchArea::LateUpdate() {
  const PortalTVController* c = controller.Get();
  const engine::Camera* cam = camera.Get();
  const engine::GameObject* tv = c ? c->currentTV.Get() : nullptr;
  std::optional<engine::Rect> r;
  if (tv && cam && tv->ActiveInHierarchy()) r = ScreenBounds(*tv, *cam);
  // Nothing to cover: an empty rectangle off the screen takes no press.
  Cover(r.value_or(engine::Rect{-1, -1, 0, 0}));
}

}  // namespace norvane
