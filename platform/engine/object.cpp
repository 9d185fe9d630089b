/*
 * Implements the tree of game objects: their transforms, their components, and the steps by which
 * objects become active, inactive and destroyed. A parent's child list or the scene's root list
 * owns an object through shared pointers, while the links up to parent and owner are plain
 * pointers. Changes of activity made by SetActive or SetParent end in ActivateTree or
 * DeactivateTree, which lead to the enable and disable callbacks. Callbacks may edit the tree, so
 * the walks that run them work on copies of the lists.
 */
#include "platform/engine/object.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

#include "platform/engine/callback.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/engine_internal.hpp"
#include "platform/engine/layers.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/scene.hpp"

namespace engine {

using detail::EngineCore;

namespace {
EngineCore* Core() {
  return Engine::HasCurrent() ? &detail::CoreOf(Engine::Current()) : nullptr;
}

// Lifecycle callbacks flow only for objects of a loaded scene, and not while
// an object template is being built.
bool Live(const GameObject& g) {
  Scene* s = g.GetScene();
  return s && s->IsLoaded() && Engine::HasCurrent() && Core()->DispatchHold() == 0 && !g.IsDestroyed();
}

// The deleter of a component's life token names its component, so a failing
// event handler bound to the token can be reported with it.
struct LifeDeleter {
  const Component* component;
  void operator()(int* p) const { delete p; }
};

thread_local bool tReporting = false;

std::string FailureText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}
}  // namespace

namespace detail {
// Delivers creation / enable callbacks to every component of an object tree
// that has become active in hierarchy, pre-order, component by component.
void ActivateTree(GameObject& g) {
  if (!g.ActiveSelf() || g.IsDestroyed()) return;
  // Callbacks may add or remove components, so a copy is walked, and both checks are repeated for
  // each component: an earlier one may have destroyed it or switched the object off.
  auto comps = g.Components();
  for (auto& c : comps) {
    if (c->IsDestroyed() || !g.ActiveInHierarchy()) continue;
    detail::CoreOf(Engine::Current()).Register(*c);
  }
  for (const auto& t : g.transform().Children())
    if (g.ActiveInHierarchy()) ActivateTree(t->gameObject());
}
}  // namespace detail

// ---- Transform --------------------------------------------------------------

std::size_t Transform::ChildCount() const {
  // A child destroyed while its parent is being torn down stays in children_, marked destroyed_,
  // until the whole list is cleared; the child queries here skip such entries.
  std::size_t n = 0;
  for (const auto& c : owner_->children_)
    if (!c->destroyed_) ++n;
  return n;
}

Transform* Transform::GetChild(std::size_t i) const {
  for (const auto& c : owner_->children_) {
    if (c->destroyed_) continue;
    if (i == 0) return &c->transform_;
    --i;
  }
  return nullptr;
}

std::vector<Transform*> Transform::Children() const {
  std::vector<Transform*> out;
  for (const auto& c : owner_->children_)
    if (!c->destroyed_) out.push_back(&c->transform_);
  return out;
}

Transform* Transform::Find(std::string_view path) const {
  // An empty path gives this transform itself. For A/B the first child named A is final: if it has
  // no child B the result is null, even when a second A has one.
  const Transform* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->Children())
      if (c->gameObject().Name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

std::size_t Transform::SiblingIndex() const {
  // Without a parent or scene the object's own child list stands in, which cannot contain the
  // object, so the result is 0.
  const auto& list = parent_ ? parent_->owner_->children_ : owner_->scene_ ? owner_->scene_->roots_ : owner_->children_;
  std::size_t i = 0;
  for (const auto& c : list) {
    if (c.get() == owner_) return i;
    if (!c->destroyed_) ++i;
  }
  return 0;
}

void Transform::SetSiblingIndex(std::size_t idx) {
  auto* list = parent_ ? &parent_->owner_->children_ : owner_->scene_ ? &owner_->scene_->roots_ : nullptr;
  if (!list) return;
  auto it = std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.get() == owner_; });
  if (it == list->end()) return;
  auto self = *it;
  list->erase(it);
  // Clamped after the removal: a list of 4 has 3 entries left, so an index of 3 or more puts the
  // object last. SetAsLastSibling relies on this with the largest possible index.
  idx = std::min(idx, list->size());
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(idx), std::move(self));
  TouchParentLayout();
}

void Transform::SetAsLastSibling() {
  SetSiblingIndex(static_cast<std::size_t>(-1));
}

bool Transform::IsChildOf(const Transform& other) const {
  // Starts at the transform itself, so it counts as its own child; SetParent relies on this to
  // refuse an object as its own parent.
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

Transform* Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

Mat4 Transform::LocalMatrix() const {
  Mat4 m = glm::translate(Mat4(1.0f), localPosition_);
  m *= glm::mat4_cast(localRotation_);
  m = glm::scale(m, localScale_);
  return m;
}

Mat4 Transform::LocalToWorld() const {
  return parent_ ? parent_->LocalToWorld() * LocalMatrix() : LocalMatrix();
}

Mat4 Transform::WorldToLocal() const {
  // Needs a nonzero scale on all axes up to the root, as the matrix has no inverse otherwise;
  // SetPosition under a parent depends on it.
  return glm::inverse(LocalToWorld());
}

Vec3 Transform::Position() const {
  return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vec3 p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

Quat Transform::Rotation() const {
  return parent_ ? glm::normalize(parent_->Rotation() * localRotation_) : localRotation_;
}

void Transform::SetRotation(Quat q) {
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
}

Vec3 Transform::LossyScale() const {
  // Multiplies the scales axis by axis and ignores rotation, so under a rotated parent with uneven
  // scale it is only an approximation.
  return parent_ ? parent_->LossyScale() * localScale_ : localScale_;
}

Vec3 Transform::TransformPoint(Vec3 p) const {
  return Vec3(LocalToWorld() * Vec4(p, 1.0f));
}
Vec3 Transform::InverseTransformPoint(Vec3 p) const {
  return Vec3(WorldToLocal() * Vec4(p, 1.0f));
}
Vec3 Transform::TransformDirection(Vec3 d) const {
  return Rotation() * d;
}
Vec3 Transform::InverseTransformDirection(Vec3 d) const {
  return glm::inverse(Rotation()) * d;
}

void Transform::Rotate(Vec3 axis, float degrees, Space space) {
  Quat r = AngleAxis(degrees, axis);
  if (space == Space::Self) {
    // Multiplying on the right turns about the object's own axes, on the left (below) about the
    // world axes.
    localRotation_ = glm::normalize(localRotation_ * r);
  } else {
    SetRotation(r * Rotation());
  }
}

void Transform::Translate(Vec3 d, Space space) {
  if (space == Space::Self) d = TransformDirection(d);
  SetPosition(Position() + d);
}

void Transform::LookAt(Vec3 target, Vec3 up) {
  SetRotation(LookRotation(target - Position(), up));
}

Vec2 Transform::ParentRectSize() const {
  if (parent_ && parent_->isRect_) return parent_->RectSize();
  return Vec2(0.0f);
}

Vec2 Transform::RectSize() const {
  if (hasCanvasSize_) return canvasSize_;
  // Without an anchor span the parent's size does not count: no walk up.
  if (anchorMin_ == anchorMax_) return sizeDelta_;
  Vec2 ps = ParentRectSize();
  // Anchors at 0 and 1 in a parent 800 wide with a sizeDelta of -20 give a width of 780.
  return sizeDelta_ + (anchorMax_ - anchorMin_) * ps;
}

Vec2 Transform::LocalRectMin() const {
  Vec2 ps = ParentRectSize();
  Vec2 size = RectSize();
  // The anchor reference point: between the anchors, weighted by the pivot.
  Vec2 anchorRef = (anchorMin_ + (anchorMax_ - anchorMin_) * pivot_) * ps;
  // With a parent 800 wide, both anchors and the pivot at 0.5, a width of 100 and no offset, this
  // is 400 - 50 = 350, measured from the parent's lower-left corner.
  return anchorRef + anchoredPosition_ - pivot_ * size;
}

Rect Transform::ScreenRect() const {
  if (hasCanvasSize_ || !parent_ || !parent_->isRect_) {
    Vec2 size = RectSize() * (hasCanvasSize_ ? canvasScale_ : 1.0f);
    if (hasCanvasSize_) return Rect{0, 0, size.x, size.y};
    // A rectangle without a rectangle parent sits around its world position.
    Vec3 p = Position();
    return Rect{p.x - pivot_.x * size.x, p.y - pivot_.y * size.y, size.x, size.y};
  }
  Rect pr = parent_->ScreenRect();
  // Scale from the parent's units to screen units.
  Vec2 pSize = parent_->RectSize();
  // pr already includes the canvas scale and the local scales above, so the ratio carries them
  // down: a canvas 800 wide at scale 2 gives 1600 / 800 = 2, and a child at 350 lands at 700. A
  // parent of zero size counts as unscaled.
  float sx = pSize.x > 0 ? pr.width / pSize.x : 1.0f;
  float sy = pSize.y > 0 ? pr.height / pSize.y : 1.0f;
  Vec2 mn = LocalRectMin();
  Vec2 sz = RectSize();
  Vec3 ls = localScale_;
  return Rect{pr.x + mn.x * sx, pr.y + mn.y * sy, sz.x * sx * ls.x, sz.y * sy * ls.y};
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(*this)) {
    Log::Error("Cannot parent an object under its own child: " + owner_->Name());
    return;
  }
  // The world pose must be read before parent_ changes, since it is computed through the parent
  // chain.
  Vec3 wp{}, ws{};
  Quat wr{};
  if (worldPositionStays) {
    wp = Position();
    wr = Rotation();
    ws = LossyScale();
  }
  GameObject* go = owner_;
  bool wasActive = go->ActiveInHierarchy();
  // Detach, keeping the object alive.
  std::shared_ptr<GameObject> self = go->shared_from_this();
  // Must come before parent_ is reassigned, because the old list is found through it. Passing
  // false makes the object leave even an owner that is being torn down; otherwise it would sit in
  // two lists.
  go->LeaveOwnerList(false);
  Scene* scene = parent ? parent->owner_->scene_ : go->scene_;
  parent_ = parent;
  if (parent) {
    parent->owner_->children_.push_back(self);
    TouchParentLayout();
  } else if (scene) {
    scene->roots_.push_back(self);
  }
  go->ForEachInTree([scene](GameObject& g) { g.scene_ = scene; });
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    // A world scale of 2 under a parent scale of 4 becomes a local 0.5. On an axis where the
    // parent's scale is 0 the world scale is taken over as it is, to avoid dividing by zero.
    Vec3 ps = parent ? parent->LossyScale() : Vec3(1.0f);
    SetLocalScale(Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z));
  }
  bool nowActive = go->ActiveInHierarchy();
  // Moving between two active parents changes no activity and so brings no callbacks.
  if (wasActive != nowActive && Live(*go)) {
    // Reparenting under an inactive (or active) parent changes activity.
    if (nowActive) {
      detail::ActivateTree(*go);
    } else {
      GameObject::DeactivateTree(*go);
    }
  }
}

// ---- Component --------------------------------------------------------------

namespace detail {
void ReportCallbackFailure(const Component* c, std::string_view callback, std::exception_ptr e) noexcept {
  // A log sink or log handler that fails while a failure is being reported
  // is not reported again.
  if (tReporting) return;
  tReporting = true;
  // An exception leaving this noexcept function would terminate the program; hence the catch-all,
  // after which the flag is cleared on either path.
  try {
    std::string where;
    if (c && c->owner_)
      where = " of " + c->TypeName() + " on '" + c->Name() + "'";
    else if (c)
      where = " of " + c->TypeName();
    Log::Error("Exception in " + std::string(callback) + where + ": " + FailureText(e));
  } catch (...) {
  }
  tReporting = false;
}

void ReportHandlerFailure(const std::weak_ptr<const void>& owner, std::exception_ptr e) noexcept {
  // Stays null when the token has expired or does not come from a component; the report then names
  // no component.
  const Component* c = nullptr;
  if (auto token = owner.lock())
    if (auto* d = std::get_deleter<LifeDeleter>(token)) c = d->component;
  ReportCallbackFailure(c, "an event handler", e);
}
}  // namespace detail

// Handlers hold the token weakly; DestroyImmediate resets it, so it expires when the component is
// destroyed even if the memory is kept longer.
Component::Component() : life_(new int(0), LifeDeleter{this}), rec_(std::make_unique<detail::ComponentRecord>()) {}
Component::~Component() = default;

Transform& Component::transform() const {
  return owner_->transform();
}
const std::string& Component::Name() const {
  return owner_->Name();
}

bool Component::IsActiveAndEnabled() const {
  return !destroyed_ && enabled_ && owner_ && owner_->ActiveInHierarchy();
}

std::string Component::TypeName() const {
  int status = 0;
  const char* mangled = typeid(*this).name();
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = status == 0 && d ? d : mangled;
  std::free(d);
  auto pos = out.rfind("::");
  return pos == std::string::npos ? out : out.substr(pos + 2);
}

void Component::SetEnabled(bool e) {
  if (enabled_ == e || destroyed_) return;
  enabled_ = e;
  // The flag has changed in any case; callbacks follow only for an awoken component on an active
  // object that is Live.
  if (!owner_ || !owner_->ActiveInHierarchy() || !Live(*owner_) || !rec_->awoken) return;
  EngineCore& core = *Core();
  if (e) {
    if (!rec_->enableNotified) {
      // enableNotified pairs OnEnable with OnDisable. It is set before the callback, so a nested
      // SetEnabled(false) or a destruction inside OnEnable still delivers OnDisable.
      rec_->enableNotified = true;
      core.SyncSlots(*this);
      InvokeCallback(this, "OnEnable", [this] { OnEnable(); });
      // OnEnable may have destroyed the component; started and startQueued keep a later re-enable
      // from queueing the start again.
      if (!destroyed_ && !rec_->started && !rec_->startQueued) core.QueueStart(*this);
    }
  } else if (rec_->enableNotified) {
    rec_->enableNotified = false;
    core.SyncSlots(*this);
    InvokeCallback(this, "OnDisable", [this] { OnDisable(); });
  }
}

RoutineHandle Component::StartCoroutine(Routine r) {
  // Only the activity of the object counts, not enabled_: a disabled component can still start
  // coroutines. A refused start returns a default-constructed handle.
  if (destroyed_ || !owner_ || !owner_->ActiveInHierarchy() || !Engine::HasCurrent()) return RoutineHandle();
  auto s = Core()->StartRoutine(*this, std::move(r));
  return RoutineHandle(std::move(s));
}

void Component::StopCoroutine(const RoutineHandle& h) {
  if (!h.Status() || h.Status()->owner != this || !Engine::HasCurrent()) return;
  Core()->StopRoutine(*h.Status());
}

void Component::StopAllCoroutines() {
  if (!Engine::HasCurrent() || rec_->routines.empty()) return;
  auto list = rec_->routines;  // stopping edits the list
  for (auto& s : list) Core()->StopRoutine(*s);
}

std::size_t Component::RunningCoroutines() const {
  std::size_t n = 0;
  for (const auto& s : rec_->routines)
    if (s->running && !s->stopRequested) ++n;
  return n;
}

void Component::Track(Connection c) {
  auto& list = rec_->connections;
  // Dead connections are dropped only when the list reaches pruneAt, which is then set to twice
  // the remaining size, at least 8: with 10 left the next sweep comes at 20. This keeps the
  // average cost per call constant, and TrackedConnections may count dead ones.
  if (list.size() >= rec_->pruneAt) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Connection& k) { return !k.Connected(); }),
               list.end());
    rec_->pruneAt = std::max<std::size_t>(8, list.size() * 2);
  }
  list.push_back(std::move(c));
}

std::size_t Component::TrackedConnections() const {
  return rec_->connections.size();
}

// ---- GameObject -------------------------------------------------------------

GameObject::GameObject(std::string name) : name_(std::move(name)), transform_(*this) {}
GameObject::~GameObject() = default;

GameObject& GameObject::Create(std::string name, Transform* parent) {
  std::shared_ptr<GameObject> go(new GameObject(std::move(name)));
  if (parent) {
    go->transform_.parent_ = parent;
    go->scene_ = parent->owner_->scene_;
    parent->owner_->children_.push_back(go);
    ++parent->childLayoutVersion_;
  } else {
    if (!Engine::HasCurrent())
      throw std::logic_error("GameObject::Create(\"" + go->name_ +
                             "\"): no engine is running and no parent was given, so the object would belong to "
                             "nothing; create an engine first or pass a parent");
    Scene* s = Engine::Current().Scenes().CreationScene();
    go->scene_ = s;
    s->roots_.push_back(go);
  }
  return *go;
}

GameObject& GameObject::CreateUI(std::string name, Transform* parent) {
  GameObject& g = Create(std::move(name), parent);
  g.transform_.MakeRect();
  g.layer_ = Layers::kUI;
  return g;
}

GameObject& GameObject::CreateIn(Scene& scene, std::string name) {
  std::shared_ptr<GameObject> go(new GameObject(std::move(name)));
  go->scene_ = &scene;
  scene.roots_.push_back(go);
  return *go;
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer >= kLayerCount) {
    Log::Error("Layer out of range 0..31: " + std::to_string(layer));
    return;
  }
  layer_ = layer;
}

bool GameObject::ActiveInHierarchy() const {
  if (destroyed_) return false;
  for (const Transform* t = &transform_; t; t = t->parent_)
    if (!t->owner_->activeSelf_) return false;
  return true;
}

void GameObject::ForEachInTree(const std::function<void(GameObject&)>& f) {
  f(*this);
  // A copy of the shared pointers keeps the children alive and the loop valid if f changes the
  // tree.
  auto kids = children_;
  for (auto& c : kids)
    if (!c->destroyed_) c->ForEachInTree(f);
}

void GameObject::Attach(std::shared_ptr<Component> c, bool wantsUpdate, bool wantsLateUpdate) {
  c->owner_ = this;
  c->rec_->wantsUpdate = wantsUpdate;
  c->rec_->wantsLateUpdate = wantsLateUpdate;
  components_.push_back(c);
  if (Live(*this) && ActiveInHierarchy()) Core()->Register(*c);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active || destroyed_) return;
  // Under an inactive parent only the flag changes: the object is inactive in the hierarchy before
  // and after, so no callbacks are due.
  bool parentActive = !transform_.parent_ || transform_.parent_->owner_->ActiveInHierarchy();
  activeSelf_ = active;
  transform_.TouchParentLayout();
  if (!parentActive || !Live(*this)) return;
  if (active) {
    detail::ActivateTree(*this);
  } else {
    DeactivateTree(*this);
  }
}

void GameObject::DeactivateTree(GameObject& g) {
  // Disable callbacks and stop routines, pre-order. Objects that were already
  // inactive below the root got theirs when they went inactive.
  if (g.destroyed_) return;
  auto comps = g.components_;
  for (auto& comp : comps) {
    if (comp->destroyed_) continue;
    // Coroutines stop for disabled components too, as those may have started some; OnDisable is
    // due only where enableNotified is set.
    comp->StopAllCoroutines();
    if (comp->rec_->enableNotified) {
      comp->rec_->enableNotified = false;
      Core()->SyncSlots(*comp);
      InvokeCallback(comp.get(), "OnDisable", [&comp] { comp->OnDisable(); });
    }
  }
  auto kids = g.children_;
  for (auto& k : kids)
    if (k->activeSelf_) DeactivateTree(*k);
}

Scene* GameObject::GetScene() const {
  return scene_;
}

void GameObject::Destroy(GameObject* go) {
  if (!go || go->destroyed_ || go->destroyQueued_) return;
  // Destruction is only queued here: the object is not yet marked destroyed_, and this flag keeps
  // a second call from queueing it again.
  go->destroyQueued_ = true;
  if (Engine::HasCurrent()) Core()->QueueDestroy(go);
}

void GameObject::Destroy(Component* c) {
  if (!c || c->destroyed_ || c->rec_->destroyQueued) return;
  c->rec_->destroyQueued = true;
  if (Engine::HasCurrent()) Core()->QueueDestroy(c);
}

namespace {
void TearDown(Component& c) {
  if (c.IsDestroyed()) return;
  c.StopAllCoroutines();
}
}  // namespace

void GameObject::DestroyImmediate(Component* c) {
  if (!c || c->destroyed_) return;
  GameObject* go = c->owner_;
  detail::ComponentRecord& r = *c->rec_;
  if (r.destroying) return;  // destroyed again from inside its own callbacks
  r.destroying = true;
  EngineCore* core = Core();
  TearDown(*c);
  if (r.enableNotified) {
    r.enableNotified = false;
    if (core) core->SyncSlots(*c);
    InvokeCallback(c, "OnDisable", [c] { c->OnDisable(); });
  }
  if (r.awoken) InvokeCallback(c, "OnDestroy", [c] { c->OnDestroy(); });
  // Set only after the callbacks, which still run on a component that counts as alive;
  // r.destroying covers the time until then.
  c->destroyed_ = true;
  c->life_.reset();
  // Comes after the callbacks, so connections tracked in OnDisable or OnDestroy are cut as well.
  for (auto& conn : r.connections) conn.Disconnect();
  r.connections.clear();
  if (core) core->Unregister(*c);
  if (go) {
    auto it = std::find_if(go->components_.begin(), go->components_.end(), [&](const auto& p) { return p.get() == c; });
    if (it != go->components_.end()) {
      // Erasing may drop the last owner while a method of this component is still running, so the
      // pointer is handed to the core first.
      if (core) core->KeepUntilFrameEnd(*it);
      go->components_.erase(it);
    }
  }
}

void GameObject::DestroyImmediate(GameObject* go) {
  if (!go || go->destroyed_) return;
  std::shared_ptr<GameObject> self = go->shared_from_this();
  // Children first, so a parent outlives the callbacks of its children. They
  // leave the child list all at once afterwards.
  go->tearingDown_ = true;
  // The children find tearingDown_ set and stay in children_, so the list is not searched once per
  // child.
  auto kids = go->children_;
  for (auto& k : kids) DestroyImmediate(k.get());
  auto comps = go->components_;
  // Components go in reverse order of attachment, so a later one can still use earlier ones in its
  // callbacks.
  for (auto it = comps.rbegin(); it != comps.rend(); ++it) DestroyImmediate(it->get());
  go->destroyed_ = true;
  EngineCore* core = Core();
  if (core)
    for (auto& k : go->children_) core->KeepUntilFrameEnd(k);
  go->children_.clear();
  ++go->transform_.childLayoutVersion_;
  go->LeaveOwnerList(true);
  if (core) core->KeepUntilFrameEnd(self);
}

void GameObject::LeaveOwnerList(bool ownerMayBeTearingDown) {
  // An owner that is being torn down drops its whole list at once.
  auto leave = [this, ownerMayBeTearingDown](std::vector<std::shared_ptr<GameObject>>& list, bool ownerTearingDown) {
    if (ownerMayBeTearingDown && ownerTearingDown) return;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; }), list.end());
  };
  if (Transform* parent = transform_.parent_) {
    leave(parent->owner_->children_, parent->owner_->tearingDown_);
    ++parent->childLayoutVersion_;
  } else if (scene_) {
    leave(scene_->roots_, scene_->tearingDown_);
  }
}

}  // namespace engine
