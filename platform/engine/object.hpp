#pragma once
// Scene objects, transforms and components.
//
// A GameObject owns its components and its children; a scene owns its root
// objects. Everything else refers to objects through Ref<T>, a weak handle
// that reads as none once the target has been destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/event.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/routine.hpp"

namespace engine {

class GameObject;
class Component;
class Scene;
class Engine;

namespace detail {
struct ComponentRecord;  // the engine's bookkeeping per component (engine sources only)
class EngineCore;
}  // namespace detail

// Layers 0..31. The table of names is project configuration (see layers.hpp).
inline constexpr int kLayerCount = 32;

// Transform of a scene object, with the panel-rectangle fields UI objects use
// (anchored position, size, anchors, pivot).
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }

  // Hierarchy.
  Transform* Parent() const { return parent_; }
  // Moves this object under `parent` (none: to the root of its scene). With
  // worldPositionStays the world pose is kept, otherwise the local pose.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  std::size_t ChildCount() const;
  Transform* GetChild(std::size_t i) const;
  std::vector<Transform*> Children() const;
  // Direct child by name, or a '/'-separated path of names below this one.
  Transform* Find(std::string_view path) const;
  std::size_t SiblingIndex() const;
  void SetSiblingIndex(std::size_t i);
  void SetAsLastSibling();
  bool IsChildOf(const Transform& other) const;  // true for itself too
  Transform* Root();

  // Local pose.
  Vec3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p) { localPosition_ = p; }
  Quat LocalRotation() const { return localRotation_; }
  void SetLocalRotation(Quat q) { localRotation_ = glm::normalize(q); }
  Vec3 LocalEulerAngles() const { return EulerAngles(localRotation_); }
  void SetLocalEulerAngles(Vec3 e) { localRotation_ = Euler(e); }
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) { localScale_ = s; }

  // World pose.
  Vec3 Position() const;
  void SetPosition(Vec3 p);
  Quat Rotation() const;
  void SetRotation(Quat q);
  Vec3 EulerAnglesWorld() const { return EulerAngles(Rotation()); }
  void SetEulerAnglesWorld(Vec3 e) { SetRotation(Euler(e)); }
  Vec3 LossyScale() const;
  void SetPositionAndRotation(Vec3 p, Quat q) {
    SetPosition(p);
    SetRotation(q);
  }

  Vec3 Forward() const { return Rotation() * kForward; }
  Vec3 Up() const { return Rotation() * kUp; }
  Vec3 Right() const { return Rotation() * kRight; }

  Mat4 LocalMatrix() const;
  Mat4 LocalToWorld() const;
  Mat4 WorldToLocal() const;
  Vec3 TransformPoint(Vec3 p) const;
  Vec3 InverseTransformPoint(Vec3 p) const;
  Vec3 TransformDirection(Vec3 d) const;         // rotation only
  Vec3 InverseTransformDirection(Vec3 d) const;  // rotation only

  enum class Space { Self, World };
  void Rotate(Vec3 axis, float degrees, Space space = Space::Self);
  void Translate(Vec3 d, Space space = Space::Self);
  void LookAt(Vec3 worldTarget, Vec3 worldUp = kUp);

  // Panel rectangle. A transform becomes a rectangle once any of these is
  // set (or by GameObject::CreateUI); Rect() is in the parent's rectangle
  // space: anchors are fractions of the parent rectangle, the pivot a fraction
  // of this one.
  bool IsRect() const { return isRect_; }
  void MakeRect() { isRect_ = true; }
  Vec2 AnchoredPosition() const { return anchoredPosition_; }
  void SetAnchoredPosition(Vec2 p) {
    isRect_ = true;
    anchoredPosition_ = p;
    TouchParentLayout();
  }
  Vec2 SizeDelta() const { return sizeDelta_; }
  void SetSizeDelta(Vec2 s) {
    isRect_ = true;
    sizeDelta_ = s;
    TouchParentLayout();
  }
  Vec2 AnchorMin() const { return anchorMin_; }
  Vec2 AnchorMax() const { return anchorMax_; }
  void SetAnchors(Vec2 min, Vec2 max) {
    isRect_ = true;
    anchorMin_ = min;
    anchorMax_ = max;
    TouchParentLayout();
  }
  Vec2 Pivot() const { return pivot_; }
  void SetPivot(Vec2 p) {
    isRect_ = true;
    pivot_ = p;
    TouchParentLayout();
  }
  // Grows whenever what a layout of this rectangle's children reads may
  // have changed: a child added, removed, reordered, activated or
  // deactivated, or a child's rectangle fields set. Layout groups compare
  // it with the value they last laid out to skip idle frames.
  std::uint64_t ChildLayoutVersion() const { return childLayoutVersion_; }
  // The rectangle's size in its own units (sizeDelta plus the anchor span of
  // the parent's rectangle).
  Vec2 RectSize() const;
  // Rectangle in screen units: x, y of the lower-left corner, width, height.
  // The root rectangle is the canvas (see SetCanvasSize).
  Rect ScreenRect() const;
  // Canvas size used for root rectangles (set by the canvas scaler).
  void SetCanvasSize(Vec2 size) {
    isRect_ = true;
    canvasSize_ = size;
    hasCanvasSize_ = true;
  }
  bool IsCanvasRoot() const { return hasCanvasSize_; }
  Vec2 CanvasSize() const { return canvasSize_; }
  void SetCanvasScale(float s) { canvasScale_ = s; }
  float CanvasScale() const { return canvasScale_; }

 private:
  friend class GameObject;
  GameObject* owner_;
  Transform* parent_ = nullptr;
  Vec3 localPosition_{0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1};
  bool isRect_ = false;
  bool hasCanvasSize_ = false;
  Vec2 anchoredPosition_{0};
  Vec2 sizeDelta_{100, 100};
  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 canvasSize_{1080, 1920};
  float canvasScale_ = 1.0f;

  std::uint64_t childLayoutVersion_ = 0;

  void TouchParentLayout() {
    if (parent_) ++parent_->childLayoutVersion_;
  }
  Vec2 ParentRectSize() const;
  Vec2 LocalRectMin() const;  // lower-left corner relative to the parent's lower-left
};

// Weak handle to a component, scene object or transform.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  Ref(T* p);              // NOLINT(google-explicit-constructor)
  Ref(T& p) : Ref(&p) {}  // NOLINT(google-explicit-constructor)
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(o.Get()) {}  // NOLINT(google-explicit-constructor)

  // The target, or none once it has been destroyed.
  T* Get() const;
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }
  void Reset() { p_.reset(); }

 private:
  std::weak_ptr<T> p_;
};

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  const std::string& Name() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool IsActiveAndEnabled() const;
  bool IsDestroyed() const { return destroyed_; }

  // Timed routines. Starting one on an inactive object does nothing and
  // returns a handle that was not started.
  RoutineHandle StartCoroutine(Routine r);
  void StopCoroutine(const RoutineHandle& h);
  void StopAllCoroutines();
  std::size_t RunningCoroutines() const;

  // Subscribes f to ev for as long as this component lives; the returned
  // connection ends the subscription early. Ended subscriptions leave the
  // component's list, so reconnecting again and again does not pile up.
  template <class... A, class F>
  Connection Subscribe(Event<A...>& ev, F&& f) {
    Connection c = ev.Connect(std::forward<F>(f), LifeToken());
    Track(c);
    return c;
  }
  // Subscriptions this component still keeps (ended ones are dropped as
  // new ones come).
  std::size_t TrackedConnections() const;
  std::weak_ptr<const void> LifeToken() const { return life_; }

  template <class T>
  T* GetComponent() const;

  // Callbacks, in lifecycle order. Overridden by behaviours. An exception
  // thrown from one is logged with the component's type and object name;
  // that callback is abandoned and the frame goes on.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}

  // Name of the component's type for dumps.
  virtual std::string TypeName() const;
  // Short state for dumps (a label's text, a toggle's value); empty: none.
  virtual std::string Describe() const { return {}; }

 private:
  friend class GameObject;
  friend class Engine;
  friend class detail::EngineCore;
  friend void detail::ReportCallbackFailure(const Component* c, std::string_view callback,
                                            std::exception_ptr e) noexcept;
  void Track(Connection c);

  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool destroyed_ = false;
  std::shared_ptr<int> life_;
  std::unique_ptr<detail::ComponentRecord> rec_;
};

namespace detail {
// The component as a T, or none. A final T (nothing derives from it) is
// told by its exact type, cheaper than a cast that searches the class tree,
// with the same answer; the searches below the scenes' roots each frame (the
// placed TV, the panels' groups) ask this of every component.
template <class T>
T* As(Component* c) {
  if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T>)
    return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
  else
    return dynamic_cast<T*>(c);
}
}  // namespace detail

class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  // Creates an object under `parent`, or at the root of the active scene.
  // Without a parent an engine must be running (std::logic_error otherwise):
  // the object would belong to nothing.
  static GameObject& Create(std::string name, Transform* parent = nullptr);
  // Same, with a panel rectangle.
  static GameObject& CreateUI(std::string name, Transform* parent = nullptr);
  // Creates a root object of a given scene.
  static GameObject& CreateIn(Scene& scene, std::string name);

  // Deferred destruction, carried out at the end of the frame.
  static void Destroy(GameObject* go);
  static void Destroy(Component* c);
  // Immediate destruction: callbacks run now, the object leaves its parent
  // at once (handles read as none); memory is released at the end of frame.
  static void DestroyImmediate(GameObject* go);
  static void DestroyImmediate(Component* c);

  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int Layer() const { return layer_; }
  void SetLayer(int layer);  // 0..31

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene* GetScene() const;
  bool IsDestroyed() const { return destroyed_; }
  bool IsDestroyQueued() const { return destroyQueued_; }

  template <class T, class... A>
  T& AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_shared<T>(std::forward<A>(args)...);
    T& ref = *c;
    // Only types that override a per-frame callback join its frame list.
    Attach(std::move(c), !std::is_same_v<decltype(&T::Update), void (Component::*)()>,
           !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>);
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = detail::As<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = detail::As<T>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }

 private:
  friend class Transform;
  friend class Component;
  friend class Engine;
  friend class detail::EngineCore;
  friend class Scene;
  friend class SceneManager;
  explicit GameObject(std::string name);
  void Attach(std::shared_ptr<Component> c, bool wantsUpdate, bool wantsLateUpdate);
  void ForEachInTree(const std::function<void(GameObject&)>& f);
  static void DeactivateTree(GameObject& g);
  // Removes this object from its parent's children or its scene's roots.
  void LeaveOwnerList(bool ownerMayBeTearingDown);
  // The searches below an object that is active in the hierarchy (or when
  // inactive ones count): a child is then active exactly when it is active
  // itself, so no level walks up to the root again.
  template <class T>
  T* FindBelow(bool includeInactive) const;
  template <class T>
  void CollectBelow(std::vector<T*>& out, bool includeInactive) const;

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool destroyed_ = false;
  bool destroyQueued_ = false;
  bool tearingDown_ = false;
  Scene* scene_ = nullptr;  // scene of the root of this object's tree
  Transform transform_;
  std::vector<std::shared_ptr<Component>> components_;
  std::vector<std::shared_ptr<GameObject>> children_;
};

// ---- inline templates -------------------------------------------------------

namespace detail {
void ActivateTree(GameObject& g);
inline std::shared_ptr<GameObject> SharedOf(GameObject* g) {
  return g->shared_from_this();
}
inline std::shared_ptr<Component> SharedOf(Component* c) {
  return c->shared_from_this();
}
inline std::shared_ptr<GameObject> SharedOf(Transform* t) {
  return t->gameObject().shared_from_this();
}
inline bool IsGone(const GameObject* g) {
  return g->IsDestroyed();
}
inline bool IsGone(const Component* c) {
  return c->IsDestroyed();
}
inline bool IsGone(const Transform* t) {
  return t->gameObject().IsDestroyed();
}
}  // namespace detail

template <class T>
Ref<T>::Ref(T* p) {
  if (!p) return;
  auto owner = detail::SharedOf(const_cast<std::remove_const_t<T>*>(p));
  p_ = std::shared_ptr<T>(owner, p);
}

template <class T>
T* Ref<T>::Get() const {
  auto s = p_.lock();
  if (!s || detail::IsGone(s.get())) return nullptr;
  return s.get();
}

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}

template <class T>
T* GameObject::FindBelow(bool includeInactive) const {
  if (auto* t = GetComponent<T>()) return t;
  for (const auto& ch : children_)
    if (!ch->destroyed_ && (includeInactive || ch->activeSelf_))
      if (auto* t = ch->FindBelow<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void GameObject::CollectBelow(std::vector<T*>& out, bool includeInactive) const {
  for (const auto& c : components_)
    if (!c->destroyed_)
      if (auto* t = detail::As<T>(c.get())) out.push_back(t);
  for (const auto& ch : children_)
    if (!ch->destroyed_ && (includeInactive || ch->activeSelf_)) ch->CollectBelow(out, includeInactive);
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !ActiveInHierarchy()) return nullptr;
  return FindBelow<T>(includeInactive);
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !ActiveInHierarchy()) return out;
  CollectBelow(out, includeInactive);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = &transform_; t; t = t->Parent())
    if (auto* c = t->gameObject().GetComponent<T>()) return c;
  return nullptr;
}

}  // namespace engine
