// Lifecycle order, destruction, weak handles, scenes and templates, checked
// with recording probe components.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/object_template.hpp"

using namespace engine;

namespace {

// Every probe writes here as "id.Callback", in the order the calls come. The log lives outside the
// components, so it can still be read after they are destroyed.
std::vector<std::string> gLog;

class Probe : public Component {
 public:
  explicit Probe(std::string id = "p") : id_(std::move(id)) {}
  void Awake() override { gLog.push_back(id_ + ".Awake"); }
  void OnEnable() override { gLog.push_back(id_ + ".OnEnable"); }
  void Start() override { gLog.push_back(id_ + ".Start"); }
  void Update() override {
    if (logUpdates) gLog.push_back(id_ + ".Update");
  }
  void LateUpdate() override {
    if (logUpdates) gLog.push_back(id_ + ".LateUpdate");
  }
  void OnDisable() override { gLog.push_back(id_ + ".OnDisable"); }
  void OnDestroy() override { gLog.push_back(id_ + ".OnDestroy"); }
  void OnApplicationPause(bool p) override { gLog.push_back(id_ + ".Pause" + (p ? "1" : "0")); }
  void OnApplicationFocus(bool f) override { gLog.push_back(id_ + ".Focus" + (f ? "1" : "0")); }
  void OnApplicationQuit() override { gLog.push_back(id_ + ".Quit"); }
  // Off by default, so that tests can step the engine and still compare the whole log without
  // per-frame entries in it.
  bool logUpdates = false;

 private:
  std::string id_;
};

// Each test gets its own engine, which is the current one while the test runs. Probes still alive
// at the end may log during the engine's teardown, and the next SetUp clears that away.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog.clear(); }
  Engine engine{EngineConfig{0.25}};
};

using Log_ = std::vector<std::string>;

// Awake and OnEnable run inside AddComponent, Start waits for the first step. In the second half
// the object is already inactive when it is destroyed, so OnDestroy comes without another
// OnDisable.
TEST_F(LifecycleTest, CallbackOrderOnActiveObject) {
  GameObject& go = GameObject::Create("a");
  Probe& p = go.AddComponent<Probe>("a");
  p.logUpdates = true;
  EXPECT_EQ(gLog, (Log_{"a.Awake", "a.OnEnable"}));  // at once when added
  engine.Step();
  engine.Step();
  EXPECT_EQ(gLog, (Log_{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate", "a.Update", "a.LateUpdate"}));
  gLog.clear();
  p.SetEnabled(false);
  p.SetEnabled(true);
  go.SetActive(false);
  GameObject::DestroyImmediate(&go);
  EXPECT_EQ(gLog, (Log_{"a.OnDisable", "a.OnEnable", "a.OnDisable", "a.OnDestroy"}));
}

// The child is active itself and held back only by its parent. Activating the parent wakes both
// probes, but "d" is disabled and so gets Awake alone; its OnEnable and Start follow once it is
// enabled.
TEST_F(LifecycleTest, InactiveObjectDefersCreationUntilFirstActivation) {
  GameObject& parent = GameObject::Create("parent");
  parent.SetActive(false);
  GameObject& child = GameObject::Create("child", &parent.transform());
  child.AddComponent<Probe>("c");
  Probe& disabled = child.AddComponent<Probe>("d");
  disabled.SetEnabled(false);
  engine.Step();
  EXPECT_TRUE(gLog.empty());
  parent.SetActive(true);
  EXPECT_EQ(gLog, (Log_{"c.Awake", "c.OnEnable", "d.Awake"}));  // creation runs even while disabled
  engine.Step();
  // The last entry is c's, because a disabled component is not started by the step.
  EXPECT_EQ(gLog.back(), "c.Start");
  gLog.clear();
  disabled.SetEnabled(true);
  engine.Step();
  EXPECT_EQ(gLog, (Log_{"d.OnEnable", "d.Start"}));
  gLog.clear();
  parent.SetActive(false);  // children disabled through the hierarchy
  EXPECT_EQ(gLog, (Log_{"c.OnDisable", "d.OnDisable"}));
}

// Going inactive and back brings OnEnable again, but neither Awake nor Start: both belong to the
// component's life and not to each activation.
TEST_F(LifecycleTest, StartRunsOnceBeforeFirstUpdateEvenAcrossReactivation) {
  GameObject& go = GameObject::Create("a");
  go.AddComponent<Probe>("a").logUpdates = true;
  engine.Step();
  go.SetActive(false);
  go.SetActive(true);
  engine.Step();
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "a.Start"), 1);
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "a.Awake"), 1);
}

// The first step gets the Start calls out of the way. The second shows two full passes: every
// Update comes before the first LateUpdate, and each pass goes in creation order.
TEST_F(LifecycleTest, UpdateOrderIsCreationOrder) {
  for (const char* n : {"x", "y", "z"}) GameObject::Create(n).AddComponent<Probe>(n).logUpdates = true;
  engine.Step();
  gLog.clear();
  engine.Step();
  EXPECT_EQ(gLog, (Log_{"x.Update", "y.Update", "z.Update", "x.LateUpdate", "y.LateUpdate", "z.LateUpdate"}));
}

TEST_F(LifecycleTest, ApplicationCallbacksReachActiveEnabledComponents) {
  GameObject::Create("a").AddComponent<Probe>("a");
  GameObject& off = GameObject::Create("b");
  off.AddComponent<Probe>("b");
  off.SetActive(false);
  // Drops the entries made by setting up and switching off, so only the application callbacks are
  // compared. No step follows: the three calls deliver them at once.
  gLog.clear();
  engine.SetPaused(true);
  engine.SetFocused(false);
  engine.RequestQuit();
  EXPECT_EQ(gLog, (Log_{"a.Pause1", "a.Focus0", "a.Quit"}));
}

// Destroy only schedules the removal. Until the step ends the plain reference may still be used,
// as the Parent() check does; after it only the weak handles may be asked.
TEST_F(LifecycleTest, DeferredDestructionWaitsForFrameEnd) {
  GameObject& go = GameObject::Create("a");
  Probe& p = go.AddComponent<Probe>("a");
  Ref<Probe> ref = &p;
  Ref<GameObject> goRef = &go;
  GameObject::Destroy(&go);
  EXPECT_TRUE(ref);  // still there for the rest of the frame
  EXPECT_EQ(go.transform().Parent(), nullptr);
  engine.Step();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(goRef);
  EXPECT_EQ(gLog.back(), "a.OnDestroy");
}

TEST_F(LifecycleTest, ImmediateDestructionOfChildrenAllowsRebuildInSameFrame) {
  GameObject& list = GameObject::Create("list");
  std::vector<Ref<GameObject>> old;
  for (int i = 0; i < 3; ++i) old.emplace_back(&GameObject::Create("item", &list.transform()));
  // Each pass takes a child out of the list being walked, so this loop depends on Children()
  // staying valid while children are removed.
  for (Transform* c : list.transform().Children()) GameObject::DestroyImmediate(&c->gameObject());
  EXPECT_EQ(list.transform().ChildCount(), 0u);
  for (auto& r : old) EXPECT_FALSE(r);
  GameObject::Create("new", &list.transform());
  EXPECT_EQ(list.transform().ChildCount(), 1u);
  EXPECT_EQ(list.transform().GetChild(0)->gameObject().Name(), "new");
}

// Only the component is destroyed, not its object. A handle held through the base type must read
// none just as one of the exact type would, while the handle to the transform stays good.
TEST_F(LifecycleTest, WeakHandleToDestroyedComponentReadsNone) {
  GameObject& go = GameObject::Create("a");
  Probe& p = go.AddComponent<Probe>("a");
  Ref<Component> asBase = &p;
  Ref<Transform> t = &go.transform();
  GameObject::DestroyImmediate(&p);
  EXPECT_FALSE(asBase);
  EXPECT_TRUE(t);  // the object itself lives on
  EXPECT_EQ(go.GetComponent<Probe>(), nullptr);
}

// The event outlives the subscriber here. Destroying the object must take the handler out of the
// event, not merely silence it, hence the check that the event is empty.
TEST_F(LifecycleTest, SubscriptionEndsWhenComponentIsDestroyed) {
  Event<int> ev;
  GameObject& go = GameObject::Create("a");
  Probe& p = go.AddComponent<Probe>("a");
  int calls = 0;
  p.Subscribe(ev, [&](int) { ++calls; });
  ev.Raise(1);
  GameObject::DestroyImmediate(&go);
  ev.Raise(2);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ev.Empty());
}

// The first handler destroys the second one's owner while the raise is under way, so the raise has
// to check each handler again just before calling it. The second handler touches only a local
// count, so a wrong call would show as 1 and not as a crash.
TEST_F(LifecycleTest, HandlerOfComponentDestroyedDuringRaiseIsSkipped) {
  Event<> ev;
  GameObject& a = GameObject::Create("a");
  GameObject& b = GameObject::Create("b");
  Probe& pa = a.AddComponent<Probe>("a");
  Probe& pb = b.AddComponent<Probe>("b");
  int bCalls = 0;
  pa.Subscribe(ev, [&] { GameObject::DestroyImmediate(&b); });
  pb.Subscribe(ev, [&] { ++bCalls; });
  ev.Raise();
  EXPECT_EQ(bCalls, 0);
}

TEST_F(LifecycleTest, EndedSubscriptionsLeaveTheComponentsList) {
  // A component that reconnects once per load must not keep every
  // subscription it ever made.
  Probe& p = GameObject::Create("loader").AddComponent<Probe>("l");
  Event<> kept;
  p.Subscribe(kept, [] {});
  // Each round makes two subscriptions and ends them in different ways, one by Disconnect and one
  // by the event going out of scope: 2000 dead ones in all.
  for (int load = 0; load < 1000; ++load) {
    Connection c = p.Subscribe(kept, [] {});
    c.Disconnect();
    Event<int> perLoad;  // an operation's completion event, gone after the load
    p.Subscribe(perLoad, [](int) {});
  }
  // The bound is loose on purpose of the check: a few ended entries may linger until they are
  // cleared out, but their number must not grow with the loads.
  EXPECT_LE(p.TrackedConnections(), 16u);
  EXPECT_EQ(kept.HandlerCount(), 1u);  // the live subscription stays
  GameObject::DestroyImmediate(&p.gameObject());
  EXPECT_TRUE(kept.Empty());
}

// Component searches by type, for a type nothing derives from (told by its
// exact type) and for one with derived types (told by a cast).
class Sealed final : public Component {};
class Open : public Component {};
class Derived : public Open {};

// The tree is root (Derived) with children a (Sealed and Open) and b (Sealed); below a hangs the
// inactive hidden (Sealed). A further child, gone, is destroyed before the searches and must not
// turn up in them.
TEST_F(LifecycleTest, SearchesByTypeFindExactlyTheComponentsOfThatType) {
  GameObject& root = GameObject::Create("root");
  root.AddComponent<Derived>();
  GameObject& a = GameObject::Create("a", &root.transform());
  Sealed& first = a.AddComponent<Sealed>();
  a.AddComponent<Open>();
  GameObject& hidden = GameObject::Create("hidden", &a.transform());
  Sealed& inactive = hidden.AddComponent<Sealed>();
  hidden.SetActive(false);
  GameObject& b = GameObject::Create("b", &root.transform());
  Sealed& second = b.AddComponent<Sealed>();
  GameObject& gone = GameObject::Create("gone", &root.transform());
  gone.AddComponent<Sealed>();
  GameObject::DestroyImmediate(&gone);

  EXPECT_EQ(root.GetComponent<Sealed>(), nullptr);
  EXPECT_EQ(a.GetComponent<Sealed>(), &first);
  EXPECT_EQ(root.GetComponentInChildren<Sealed>(), &first);
  EXPECT_EQ(root.GetComponentsInChildren<Sealed>(), (std::vector<Sealed*>{&first, &second}));
  // Results come depth first: the inactive one below a is listed before the one on b, its parent's
  // sibling.
  EXPECT_EQ(root.GetComponentsInChildren<Sealed>(true), (std::vector<Sealed*>{&first, &inactive, &second}));
  EXPECT_EQ(hidden.GetComponentsInChildren<Sealed>(), std::vector<Sealed*>{}) << "inactive: none";
  EXPECT_EQ(root.GetComponentsInChildren<Open>().size(), 2u) << "the derived one and the open one";
  EXPECT_NE(root.GetComponent<Open>(), nullptr);
  // Only the Derived component is counted; the object's transform is not listed among its
  // components.
  EXPECT_EQ(root.GetComponents<Component>().size(), 1u);
  EXPECT_EQ(root.GetComponentsInChildren<const Sealed>().size(), 2u);
}

TEST(LifetimeTest, NoEngineGivesAClearError) {
  // Holds only if no earlier test has left an engine alive, since the current engine is state
  // shared by the whole process.
  ASSERT_FALSE(Engine::HasCurrent());
  try {
    GameObject::Create("orphan");
    FAIL() << "created an object that belongs to nothing";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"orphan\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no engine"), std::string::npos) << e.what();
  }
  EXPECT_THROW(Engine::Current(), std::logic_error);
  {
    // The engine makes itself the current one for as long as it lives; once this block closes,
    // asking for it throws again.
    Engine engine;
    EXPECT_EQ(&Engine::Current(), &engine);
  }
  EXPECT_THROW(Engine::Current(), std::logic_error);
}

// What a component sees of the scenes when the engine goes.
class SceneLookup : public Component {
 public:
  void OnDisable() override { Look("OnDisable"); }
  void OnDestroy() override { Look("OnDestroy"); }

 private:
  // Adds its entry only after the lookup has returned. If the engine were no longer reachable
  // during teardown, Current() would throw and the entry would be absent.
  void Look(const std::string& when) {
    GameObject* other = Engine::Current().Scenes().FindObject("other");
    gLog.push_back(when + (other ? ":other" : ":none"));
  }
};

// The engine is destroyed at the end of the inner block, and that is what sets off both callbacks.
// Not being on the fixture, the test clears the log itself.
TEST(LifetimeTest, TeardownCallbacksStillReachTheScenes) {
  gLog.clear();
  {
    Engine engine;
    GameObject::Create("other");
    GameObject::Create("looker").AddComponent<SceneLookup>();
  }
  ASSERT_EQ(gLog.size(), 2u);
  // Compares the first 10 characters, "OnDisable:", and leaves the rest open: whether "other" is
  // still found depends on the order in which the objects go.
  EXPECT_EQ(gLog[0].substr(0, 10), "OnDisable:");
  EXPECT_EQ(gLog[1].substr(0, 10), "OnDestroy:");
}

// Records how many children exist when Awake runs. Were Awake called as soon as the component is
// added, the count in the test below would be 0 and not 2.
class Spawner : public Component {
 public:
  void Awake() override { gLog.push_back("spawner.Awake:" + std::to_string(transform().ChildCount())); }
};

// The log is compared without a step in between, so the callbacks must have run before Instantiate
// returned. The hidden child is switched off before its probe is added, and that probe stays
// silent.
TEST_F(LifecycleTest, InstantiateRunsCreationCallbacksInsideTheCall) {
  ObjectTemplate tpl("Tile", [](GameObject& root) {
    root.AddComponent<Spawner>();
    GameObject& child = GameObject::Create("Label", &root.transform());
    child.AddComponent<Probe>("label");
    GameObject& hidden = GameObject::Create("Hidden", &root.transform());
    hidden.SetActive(false);
    hidden.AddComponent<Probe>("hidden");
  });
  GameObject& parent = GameObject::Create("grid");
  GameObject* inst = Instantiate(tpl, &parent.transform());
  ASSERT_NE(inst, nullptr);
  // The whole tree exists before any callback runs; inactive parts wait.
  EXPECT_EQ(gLog, (Log_{"spawner.Awake:2", "label.Awake", "label.OnEnable"}));
  EXPECT_EQ(inst->Name(), "Tile");
  EXPECT_EQ(inst->transform().Parent(), &parent.transform());
}

// The asynchronous load takes three steps here: it is not done before any of them and is done
// after the third, with its progress at 1. The unload takes one step.
TEST_F(LifecycleTest, AdditiveLoadAndUnload) {
  SceneManager& sm = engine.Scenes();
  sm.Register(
      "Menu", [](Scene& s) { GameObject::CreateIn(s, "MenuRoot").AddComponent<Probe>("menu"); }, 3);
  sm.Register(
      "Other", [](Scene& s) { GameObject::CreateIn(s, "OtherRoot"); }, 1);
  sm.LoadScene("Other");
  auto op = sm.LoadSceneAsync("Menu");
  ASSERT_TRUE(op);
  int completions = 0;
  // By the time the handler runs, the operation must already report itself done, and it may
  // announce its completion only once.
  op->Completed.Connect([&](AsyncOperation& o) {
    ++completions;
    EXPECT_TRUE(o.IsDone());
  });
  std::vector<float> progress;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(op->IsDone());
    engine.Step();
    progress.push_back(op->Progress());
  }
  EXPECT_TRUE(op->IsDone());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_LT(progress.front(), progress[1]);
  EXPECT_TRUE(sm.IsLoaded("Menu"));
  EXPECT_TRUE(sm.IsLoaded("Other"));  // additive
  EXPECT_NE(sm.FindFirstObjectByType<Probe>(), nullptr);

  EXPECT_EQ(sm.UnloadSceneAsync("Nope"), nullptr);  // not loaded: no effect
  // The unload is only requested here; the scene goes during the next step. Until then a second
  // request for the same scene gives null, as does one for a scene that is not loaded.
  auto un = sm.UnloadSceneAsync("Menu");
  ASSERT_TRUE(un);
  EXPECT_EQ(sm.UnloadSceneAsync("Menu"), nullptr);  // already unloading
  engine.Step();
  EXPECT_TRUE(un->IsDone());
  EXPECT_FALSE(sm.IsLoaded("Menu"));
  EXPECT_EQ(gLog.back(), "menu.OnDestroy");
  EXPECT_EQ(sm.FindFirstObjectByType<Probe>(), nullptr);
  EXPECT_EQ(sm.LoadSceneAsync("Unregistered"), nullptr);
}

// Keeper is taken out of its scene before the unload and so survives it, while Panel goes with the
// scene. An object created without naming a scene lands in the active one, here Menu.
TEST_F(LifecycleTest, PersistentObjectsSurviveUnloadAndActiveSceneMoves) {
  SceneManager& sm = engine.Scenes();
  sm.Register("Loading", [](Scene& s) {
    GameObject::CreateIn(s, "Keeper");
    GameObject::CreateIn(s, "Panel");
  });
  sm.Register("Menu", [](Scene& s) { GameObject::CreateIn(s, "MenuRoot"); });
  sm.LoadScene("Loading");
  EXPECT_EQ(sm.GetActiveScene()->Name(), "Loading");
  sm.DontDestroyOnLoad(*sm.FindObject("Keeper"));
  sm.LoadScene("Menu");
  EXPECT_TRUE(sm.SetActiveScene("Menu"));
  sm.UnloadSceneAsync("Loading");
  engine.Step();
  EXPECT_NE(sm.FindObject("Keeper"), nullptr);
  EXPECT_EQ(sm.FindObject("Panel"), nullptr);
  EXPECT_EQ(sm.GetActiveScene()->Name(), "Menu");
  EXPECT_EQ(GameObject::Create("new").GetScene()->Name(), "Menu");
}

// The two reasons for being passed over are tested apart: "a" is an active object with a disabled
// probe, "b" an inactive object with an enabled one. Only "c" has both switched on.
TEST_F(LifecycleTest, FindFirstObjectSkipsInactiveAndDisabled) {
  GameObject& a = GameObject::Create("a");
  a.AddComponent<Probe>("a").SetEnabled(false);
  GameObject& b = GameObject::Create("b");
  b.AddComponent<Probe>("b");
  b.SetActive(false);
  EXPECT_EQ(engine.Scenes().FindFirstObjectByType<Probe>(), nullptr);
  GameObject& c = GameObject::Create("c");
  Probe& pc = c.AddComponent<Probe>("c");
  EXPECT_EQ(engine.Scenes().FindFirstObjectByType<Probe>(), &pc);
}

}  // namespace

namespace {

// The frame's phases run in the order the engine declares, whatever order
// their handlers connected in, and all before the per-frame updates.
TEST(FramePhases, RunInTheirDeclaredOrderBeforeTheUpdates) {
  Engine engine;
  std::vector<std::string> log;
  // This local type hides the recording probe of the same name above; it writes to the test's own
  // log and not to the global one.
  struct Probe : Component {
    std::vector<std::string>* log = nullptr;
    void Update() override { log->push_back("update"); }
  };
  // The variable engine does not get in the way of the namespace: before a double colon C++ looks
  // up only namespaces, types and templates.
  engine::Scene& scene = *engine.Scenes().GetActiveScene();
  GameObject::CreateIn(scene, "probe").AddComponent<Probe>().log = &log;
  // Connected in exactly the reverse of the expected order, so a run in order of connection would
  // fail the comparison.
  const std::pair<FramePhase, const char*> phases[] = {{FramePhase::Services, "services"},
                                                       {FramePhase::Tracking, "tracking"},
                                                       {FramePhase::Camera, "camera"},
                                                       {FramePhase::Routing, "routing"},
                                                       {FramePhase::Input, "input"}};
  // Declared after the log and the engine and therefore destroyed first, which ends the
  // connections while the log their handlers refer to still exists.
  std::vector<ScopedConnection> hooks;
  for (const auto& [phase, name] : phases)
    hooks.emplace_back(engine.Phase(phase).Connect([&log, name = std::string(name)] { log.push_back(name); }));
  engine.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"input", "routing", "camera", "tracking", "services", "update"}));
  // The input phase and PreUpdate are one and the same event, so a handler connected to either is
  // called in the first phase.
  EXPECT_EQ(&engine.Phase(FramePhase::Input), &engine.PreUpdate);
}

}  // namespace
