#pragma once
// Bookkeeping of the engine's own sources: the record the engine keeps per
// component, the frame lists and the routine scheduler. Only platform/engine
// sources include this header, so changing it rebuilds the engine alone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/engine.hpp"

namespace engine::detail {

struct ComponentRecord {
  bool awoken = false;
  bool enableNotified = false;  // OnEnable ran and OnDisable has not yet
  bool started = false;
  bool startQueued = false;
  bool destroyQueued = false;
  bool destroying = false;        // DestroyImmediate is running its callbacks
  bool wantsUpdate = true;        // the type overrides Update
  bool wantsLateUpdate = true;    // the type overrides LateUpdate
  std::ptrdiff_t index = -1;      // in the list of every awoken component
  std::ptrdiff_t tickIndex = -1;  // in the update list
  std::ptrdiff_t lateIndex = -1;  // in the after-update list
  std::vector<Connection> connections;
  std::size_t pruneAt = 8;  // size at which ended connections are dropped
  std::vector<std::shared_ptr<RoutineStatus>> routines;
};

class EngineCore {
 public:
  explicit EngineCore(Engine& e) : e_(e) {}
  ~EngineCore();
  EngineCore(const EngineCore&) = delete;
  EngineCore& operator=(const EngineCore&) = delete;

  static ComponentRecord& Rec(const Component& c) { return *c.rec_; }

  // ---- lifecycle
  void Register(Component& c);  // Awake once, then OnEnable when active and enabled
  void Unregister(Component& c);
  void QueueStart(Component& c);
  void SyncSlots(Component& c);
  void QueueDestroy(GameObject* go);
  void QueueDestroy(Component* c);
  void KeepUntilFrameEnd(std::shared_ptr<void> p) { graveyard_.push_back(std::move(p)); }
  void Broadcast(const char* callback, void (*f)(Component&, bool), bool arg);
  std::size_t ComponentCount() const { return components_.size() - holes_; }
  // Lifecycle dispatch is held back while templates are being built.
  int DispatchHold() const { return hold_; }
  void Hold() { ++hold_; }
  void Release() { --hold_; }

  // ---- routines
  std::shared_ptr<RoutineStatus> StartRoutine(Component& owner, Routine r);
  void StopRoutine(RoutineStatus& s);
  std::size_t LiveRoutines() const { return liveRoutines_; }

  // ---- frame phases, in the order Engine::Step runs them
  void BeginFrame() { frameWaitsAtStart_ = frameWaits_.size(); }
  void RunStarts();
  void RunUpdates();
  void ResumeFrameWaits();  // next frame, seconds, conditions
  void RunLateUpdates();
  void ResumeEndOfFrame();
  void RunDestroys();
  void EndFrame();  // compaction, release of what was kept for the frame

 private:
  struct Slot {
    Component* c;
    bool live;
  };
  struct TimedWait {
    double at;
    std::uint64_t order;
    Routine::Handle h;
  };
  struct Later {
    bool operator()(const TimedWait& a, const TimedWait& b) const {
      return a.at > b.at || (a.at == b.at && a.order > b.order);
    }
  };

  void Resume(Routine::Handle h);
  bool Executing(Routine::Handle h) const { return h.promise().executing || h == walking_; }
  void AfterResume(Routine::Handle h);
  void Place(Routine::Handle h);
  void Unlist(Routine::Handle h);
  void Finish(Routine::Handle h);
  static void Compact(std::vector<Routine::Handle>& list, std::size_t& holes);

  Engine& e_;
  // Frame lists: a dense array per callback, each entry flagged live while
  // its component is started, enabled and active, so the frame loop does not
  // touch components that will not run.
  std::vector<Component*> components_;  // every awoken component, for broadcasts
  std::vector<Slot> updaters_;
  std::vector<Slot> lateUpdaters_;
  std::size_t holes_ = 0;
  std::vector<Component*> startQueue_;
  std::vector<std::weak_ptr<GameObject>> destroyObjects_;
  std::vector<std::weak_ptr<Component>> destroyComponents_;
  std::vector<std::shared_ptr<void>> graveyard_;
  int hold_ = 0;

  // Routines, one list per kind of wait. A routine that waits for the next
  // frame again stays where it is; ended or moved ones leave a hole that is
  // compacted at the end of the frame.
  // Next-frame waits that began before this frame are the first
  // frameWaitsAtStart_ entries: later ones are appended after them.
  std::vector<Routine::Handle> frameWaits_;
  std::size_t frameWaitsAtStart_ = 0;
  std::vector<Routine::Handle> untilWaits_;
  std::vector<Routine::Handle> endOfFrameWaits_;
  std::vector<TimedWait> timed_;       // min-heap on the resume time, then start order
  std::vector<TimedWait> timedLater_;  // due, but began in this frame: back to the heap after the pass
  Routine::Handle walking_;            // the one the walk of next-frame waits is running
  std::size_t frameHoles_ = 0, untilHoles_ = 0, endHoles_ = 0;
  std::size_t liveRoutines_ = 0;
  std::uint64_t timedOrder_ = 0;
  FrameClock clock_;
  FrameClock* previousClock_ = nullptr;

  friend class engine::Engine;
};

}  // namespace engine::detail
