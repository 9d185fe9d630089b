#pragma once
// Multicast events. Raising calls, synchronously and in subscription order,
// the handlers subscribed when the raise began; subscribing or unsubscribing
// during a raise changes the next raise only. A handler bound to an owner
// (a component's life token) is skipped once its owner is gone, so a handler
// can never run on a destroyed component. A handler that throws is logged
// (see callback.hpp) and the raise goes on with the next one.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/callback.hpp"

namespace engine {

namespace detail {
struct EventCore {
  virtual ~EventCore() = default;
  virtual void Remove(std::uint64_t id) = 0;
  virtual bool Has(std::uint64_t id) const = 0;
};
}  // namespace detail

// One subscription. Ending it is explicit (Disconnect) or done by the
// component that tracks it when that component is destroyed.
class Connection {
 public:
  Connection() = default;
  Connection(std::weak_ptr<detail::EventCore> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
  void Disconnect() {
    if (auto c = core_.lock()) c->Remove(id_);
    core_.reset();
  }
  bool Connected() const {
    auto c = core_.lock();
    return c && c->Has(id_);
  }

 private:
  std::weak_ptr<detail::EventCore> core_;
  std::uint64_t id_ = 0;
};

// Disconnects when it goes out of scope.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(Connection c) : c_(std::move(c)) {}  // NOLINT(google-explicit-constructor)
  ScopedConnection(ScopedConnection&&) noexcept = default;
  ScopedConnection& operator=(ScopedConnection&& o) noexcept {
    if (this != &o) {
      c_.Disconnect();
      c_ = std::move(o.c_);
    }
    return *this;
  }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ~ScopedConnection() { c_.Disconnect(); }
  void Disconnect() { c_.Disconnect(); }
  bool Connected() const { return c_.Connected(); }

 private:
  Connection c_;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() : core_(std::make_shared<Core>()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Subscribe a handler; `owner` (optional) is a life token: once it has
  // expired the handler is no longer called.
  Connection Connect(Handler h, std::weak_ptr<const void> owner = {}) {
    core_->Add(std::move(h), std::move(owner));
    return Connection(core_, core_->nextId - 1);
  }

  void Raise(Args... args) const {
    // Hold the current list: modifications during the raise copy it.
    std::shared_ptr<const Slots> snapshot = core_->slots;
    if (!snapshot) return;
    for (const Slot& s : *snapshot) {
      if (s.owned && s.owner.expired()) continue;
      try {
        s.fn(args...);
      } catch (...) {
        detail::ReportHandlerFailure(s.owner, std::current_exception());
      }
    }
  }
  void operator()(Args... args) const { Raise(std::forward<Args>(args)...); }

  std::size_t HandlerCount() const { return core_->slots ? core_->slots->size() : 0; }
  bool Empty() const { return HandlerCount() == 0; }
  void Clear() { core_->slots.reset(); }

 private:
  struct Slot {
    std::uint64_t id;
    Handler fn;
    std::weak_ptr<const void> owner;
    bool owned;
  };
  using Slots = std::vector<Slot>;

  struct Core final : detail::EventCore {
    std::shared_ptr<Slots> slots;
    std::uint64_t nextId = 1;

    Slots& Writable() {
      if (!slots) {
        slots = std::make_shared<Slots>();
      } else if (slots.use_count() > 1) {
        slots = std::make_shared<Slots>(*slots);  // a raise is iterating the old list
      }
      return *slots;
    }
    void Add(Handler h, std::weak_ptr<const void> owner) {
      bool owned = !owner.owner_before(std::weak_ptr<const void>{}) && !std::weak_ptr<const void>{}.owner_before(owner)
                       ? false
                       : true;
      Writable().push_back(Slot{nextId++, std::move(h), std::move(owner), owned});
    }
    void Remove(std::uint64_t id) override {
      if (!slots) return;
      for (std::size_t i = 0; i < slots->size(); ++i) {
        if ((*slots)[i].id == id) {
          Slots& w = Writable();
          w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
          return;
        }
      }
    }
    bool Has(std::uint64_t id) const override {
      if (!slots) return false;
      for (const Slot& s : *slots)
        if (s.id == id) return true;
      return false;
    }
  };

  std::shared_ptr<Core> core_;
};

}  // namespace engine
