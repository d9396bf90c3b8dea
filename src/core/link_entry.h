#pragma once
// The entries of the link tables: the calls through which a module reaches an operation of a module above
// it (or, in the few tables that say so, a seam that tests replace). Every entry of every table is filled
// by the shell's start-up wiring (shell/wiring.cpp) and by nothing else in the player; tests fill the
// entries they use. Calling an entry that nobody filled is a fault: the test and sanitizer builds name the
// entry on standard error and abort; a release build names it once and the call answers zero.
//
// Each table lists its entries beside its declaration with a LinkEntries overload (a tuple of references
// to every member, in order) followed by a static_assert of ListsEveryLinkEntry: every member is a
// LinkEntry and all entries have one size, so a member left out of the list fails to compile.
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// Reports a call through an empty entry (see above). Returns only in a release build.
void LinkEntryFault(const char* name);

template <class Signature>
class LinkEntry;

template <class R, class... Args>
class LinkEntry<R(Args...)> {
 public:
  explicit LinkEntry(const char* name) : name_(name) {}
  LinkEntry(const LinkEntry&) = default;
  LinkEntry& operator=(const LinkEntry&) = default;

  // Fills the entry with a function, a function pointer or a lambda; nullptr empties it.
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, LinkEntry> && std::is_invocable_r_v<R, F&, Args...>)
  LinkEntry& operator=(F&& function) {
    function_ = std::forward<F>(function);
    return *this;
  }
  LinkEntry& operator=(std::nullptr_t) {
    function_ = nullptr;
    return *this;
  }

  explicit operator bool() const { return static_cast<bool>(function_); }
  // The table and the entry, as "FrameLink.updateMap".
  const char* name() const { return name_; }

  R operator()(Args... args) const {
    if (function_) return function_(std::forward<Args>(args)...);
    LinkEntryFault(name_);
    if constexpr (!std::is_void_v<R>) return R{};
  }

 private:
  std::function<R(Args...)> function_;
  const char* name_;
};

// True when a table's LinkEntries list names as many entries as the table holds.
template <class Table>
constexpr bool ListsEveryLinkEntry() {
  using List = decltype(LinkEntries(std::declval<Table&>()));
  static_assert(sizeof(LinkEntry<int(int, const char*)>) == sizeof(LinkEntry<void()>));
  return sizeof(Table) == std::tuple_size_v<List> * sizeof(LinkEntry<void()>);
}

// Calls visit(entry) for every entry of a table, in the order of its list.
template <class Table, class Visit>
void ForEachLinkEntry(Table& table, Visit&& visit) {
  std::apply([&visit](auto&... entry) { (visit(entry), ...); }, LinkEntries(table));
}
