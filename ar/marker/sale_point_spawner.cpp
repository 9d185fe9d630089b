/*
 * Builds labels under one container from the catalogue line whose name matches, and sets the
 * container's active state from a shared flag. Both update methods follow the same path: Begin
 * empties the container and finds the line, CreateLabel adds a copy of the prototype, and Place
 * fills in its text and two end points. The leader line and the rectangle's size follow when the
 * label next refreshes.
 */
#include "ar/marker/sale_point_spawner.hpp"

#include <fmt/format.h>

#include "ar/marker/sale_point_button.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/log.hpp"
#include "ui/transform_extentions.hpp"

namespace norvane {

void SalePointSpawner::OnEnable() {
  gsm_ = GameStateManager::Instance();
  switched_ = SalePointButton::OnSalePointSwitch.Connect([this] { ShowHideSalesPoints(); }, LifeToken());
  // The flag may have changed while nothing was connected, so it is applied once here instead of
  // waiting for the next event.
  ShowHideSalesPoints();
}

void SalePointSpawner::OnDisable() {
  switched_.Disconnect();
  engine::Transform* c = PTContainer.Get();
  if (const GameStateManager* gsm = gsm_.Get(); gsm && c) c->gameObject().SetActive(gsm->ShowSalePoints);
}

void SalePointSpawner::ShowHideSalesPoints() {
  if (engine::Transform* c = PTContainer.Get()) c->gameObject().SetActive(GameStateManager::Instance().ShowSalePoints);
}

const TVDescription* SalePointSpawner::Begin() {
  engine::Transform* container = PTContainer.Get();
  if (!container) return nullptr;
  // Cleared before the lookup, so an unknown name leaves no labels of the previous line behind.
  TransformExtentions::DestroyAllChildren(*container);
  const auto& config = GameStateManager::Instance().Config;
  if (config)
    for (const TVDescription& d : config->TVs)
      if (d.Name == TVModelName) return &d;
  // Also reached when there is no Config at all, not just when the name is absent from it.
  engine::Log::Error("[SalePointSpawner] No TV line named \"" + TVModelName + "\" in the catalogue");
  return nullptr;
}

PointController* SalePointSpawner::CreateLabel() {
  engine::GameObject* go = engine::Instantiate(PointPrototype, PTContainer.Get());
  if (!go) return nullptr;
  go->transform().SetLocalPosition(engine::Vec3(0));
  go->transform().SetLocalRotation(engine::Identity());
  return go->GetComponent<PointController>();
}

// Both points are world positions. Only the text is stored here; the label hands it to its text
// component in Refresh.
void SalePointSpawner::Place(PointController& label, engine::Vec3 start, engine::Vec3 end, std::string text) {
  label.Text = std::move(text);
  if (engine::Transform* s = label.StartPt.Get()) s->SetPosition(start);
  if (engine::Transform* e = label.EndPt.Get()) e->SetPosition(end);
}

void SalePointSpawner::UpdatePoints_Single() {
  const TVDescription* line = Begin();
  engine::Transform* anchor = PointStartPt.Get();
  if (!line || !anchor) return;
  PointController* label = CreateLabel();
  if (!label) return;
  // The name keeps full size. The 70% size opened after it covers the diagonal and every sale
  // point, and is closed once after the loop.
  std::string text = line->Name + "<size=70%> " + std::to_string(Diagonal) + "\"\n";
  for (const std::string& p : line->SalePoints) text += p + "\n";
  text += "</size>";
  const engine::Vec3 a = anchor->Position();
  Place(*label, a, a + InfoPTOffset, std::move(text));
}

void SalePointSpawner::UpdatePoints_Multiple() {
  const TVDescription* line = Begin();
  engine::Transform* anchor = PointStartPt.Get();
  if (!line || !anchor) return;
  const engine::Vec3 a = anchor->Position();
  if (PointController* model = CreateLabel())
    Place(*model, a, a + InfoPTOffset, fmt::format("<size=200%>{0}</size>\n{1}\"", line->Name, Diagonal));
  for (std::size_t i = 0; i < line->SalePoints.size(); ++i) {
    PointController* label = CreateLabel();
    if (!label) return;
    // The model label sits at offset 0 and the sale points at 1.5, 2.5 and so on, which leaves a
    // wider gap under the model. With the default steps the first sale point starts 0.075 below
    // the anchor and ends 0.15 below the model label's end; the second uses 0.125 and 0.25.
    const float k = static_cast<float>(i) + 1.5f;
    Place(*label, a + engine::Vec3(0, k * StartPointDiviation, 0),
          a + InfoPTOffset + engine::Vec3(0, k * EndPointDiviation, 0), line->SalePoints[i]);
  }
}

std::string SalePointSpawner::Describe() const {
  const engine::Transform* c = PTContainer.Get();
  return fmt::format("line={} diagonal={} labels={}", TVModelName, Diagonal, c ? c->ChildCount() : 0);
}

}  // namespace norvane
