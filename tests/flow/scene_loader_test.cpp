/*
 * Drives the scene loader frame by frame against an engine with three empty scenes, starting with
 * Old loaded. A load runs over several steps while the loader is enabled and moves the progress
 * bar; unloading the replaced scene begins once the load is done and ends a frame later. The tests
 * cover the forms of StartLoading, which differ in whether the loader disables itself afterwards,
 * as well as a duplicate loader, a missing bar and an unknown scene. The current loader is held in
 * a static, so the fixture clears it after each test.
 */
#include "flow/scene_loader.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"

using namespace norvane;

namespace {

class SceneLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& sm = engine.Scenes();
    for (const char* n : {"A", "B", "Old"})
      sm.Register(
          n, [](engine::Scene&) {}, 3);
    sm.LoadScene("Old");
    GameObject& go = engine::GameObject::Create("Loader");
    bar = &engine::GameObject::CreateUI("Bar", &go.transform()).AddComponent<engine::Slider>();
    loader = &go.AddComponent<SceneLoader>();
    engine.Scenes().DontDestroyOnLoad(go);  // the loader outlives the scenes it replaces
    loader->progressBar = bar;
    // This first frame leaves the loader registered as the instance and disabled, the idle state
    // the tests start from.
    engine.Step();
  }
  void TearDown() override { SceneLoader::SetInstance(nullptr); }
  using GameObject = engine::GameObject;
  engine::Engine engine;
  engine::Slider* bar = nullptr;
  SceneLoader* loader = nullptr;
};

TEST_F(SceneLoaderTest, IdleAfterFirstActivationAndRegistered) {
  EXPECT_EQ(SceneLoader::Instance(), loader);
  EXPECT_FALSE(loader->Enabled());
}

TEST_F(SceneLoaderTest, ThreeArgumentLoadShowsProgressThenUnloadsTheReplacedScene) {
  std::shared_ptr<engine::AsyncOperation> op;
  // The third argument is an output: it receives the running operation, the same one
  // CurrentLoading returns.
  loader->StartLoading("A", "Old", op);
  ASSERT_TRUE(op);
  EXPECT_EQ(op, loader->CurrentLoading());
  EXPECT_TRUE(loader->Enabled());
  std::vector<float> values;
  while (!op->IsDone()) {
    engine.Step();
    // Sampled after every frame. The operation is not yet done when the loop is entered, so values
    // has at least one entry for front() below.
    values.push_back(bar->Value());
  }
  EXPECT_FALSE(loader->Enabled());
  EXPECT_GT(values.front(), 0.0f);  // full to empty as the load advances
  EXPECT_TRUE(engine.Scenes().IsLoaded("A"));
  EXPECT_TRUE(engine.Scenes().IsLoaded("Old"));  // the unload has only started
  engine.Step();
  EXPECT_FALSE(engine.Scenes().IsLoaded("Old"));
  EXPECT_EQ(loader->SceneToUnload(), "");
}

// An empty name is not the same as leaving the argument out: nothing is unloaded, but the loader
// still disables itself when the load ends.
TEST_F(SceneLoaderTest, EmptyUnloadNameUnloadsNothing) {
  loader->StartLoading("A", "");
  engine.StepFrames(5);
  EXPECT_TRUE(engine.Scenes().IsLoaded("Old"));
  EXPECT_FALSE(loader->Enabled());
}

TEST_F(SceneLoaderTest, OneArgumentFormNeverDisablesItself) {
  loader->StartLoading("A");
  engine.StepFrames(10);
  EXPECT_TRUE(engine.Scenes().IsLoaded("A"));
  EXPECT_TRUE(loader->Enabled());
  // A later load with a completion handler ends the enabled period.
  loader->StartLoading("B", "");
  engine.StepFrames(5);
  EXPECT_FALSE(loader->Enabled());
}

TEST_F(SceneLoaderTest, SecondLoaderRemovesItsWholeObject) {
  GameObject& other = GameObject::Create("Loader2");
  GameObject& child = GameObject::Create("Child", &other.transform());
  // These references test false once their object is destroyed, so they can be checked after the
  // step, when the plain C++ references may dangle. The child shows that the whole object goes,
  // not just the second component.
  engine::Ref<GameObject> o = &other, c = &child;
  other.AddComponent<SceneLoader>();
  engine.Step();
  EXPECT_FALSE(o);
  EXPECT_FALSE(c);
  EXPECT_EQ(SceneLoader::Instance(), loader);
}

TEST_F(SceneLoaderTest, WorksWithoutAProgressBarAndWithAnUnknownScene) {
  loader->progressBar = nullptr;
  loader->StartLoading("A", "Old");
  engine.StepFrames(5);
  EXPECT_FALSE(engine.Scenes().IsLoaded("Old"));
  // A was loaded above and is named here as the scene to replace. As the load never begins, A must
  // stay.
  loader->StartLoading("Nope", "A");  // logged by the engine; nothing to follow
  engine.StepFrames(5);
  EXPECT_TRUE(engine.Scenes().IsLoaded("A"));
}

}  // namespace
