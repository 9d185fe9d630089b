#pragma once
// One rule for failures inside callbacks: an exception thrown from a
// component's callback (lifecycle, update, event or pointer handler, timed
// routine) is logged at error level with the component's type and object
// name, that callback is abandoned, and the caller goes on with the rest of
// the frame. Nothing is retried, so no callback runs twice.
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

namespace engine {

class Component;

namespace detail {
// Logs a failed callback of `c` (none: a callback without an owner).
void ReportCallbackFailure(const Component* c, std::string_view callback, std::exception_ptr e) noexcept;
// Same, for an event handler bound to a life token (a component's or none).
void ReportHandlerFailure(const std::weak_ptr<const void>& owner, std::exception_ptr e) noexcept;
}  // namespace detail

// Runs f as callback `callback` of `c`; false when it threw (and was logged).
template <class F>
bool InvokeCallback(const Component* c, std::string_view callback, F&& f) noexcept {
  try {
    std::forward<F>(f)();
    return true;
  } catch (...) {
    detail::ReportCallbackFailure(c, callback, std::current_exception());
    return false;
  }
}

}  // namespace engine
