#pragma once
// One entry of a link table through which a lower module reaches an operation of a module above it. The
// owner fills the entry at start-up; tests put recording functions in.
#include <functional>
#include <type_traits>

template <class Signature>
class LinkEntry;

// A std::function that does nothing when empty; a call that returns a value then returns zero.
template <class R, class... Args>
class LinkEntry<R(Args...)> : public std::function<R(Args...)> {
 public:
  using std::function<R(Args...)>::function;
  using std::function<R(Args...)>::operator=;

  R operator()(Args... args) const {
    if (*this) return std::function<R(Args...)>::operator()(args...);
    if constexpr (!std::is_void_v<R>) return R{};
  }
};
