#pragma once
// Link tables whose every entry does nothing and answers zero (a null pointer, an empty list, a default
// record), for tests that run code through a table but care about only a few of its entries: they start
// from a quiet table and put their own functions into the entries they watch.
#include <type_traits>

#include "core/link_entry.h"

namespace testsupport {

template <class R, class... Args>
void MakeQuiet(LinkEntry<R(Args...)>& entry) {
  entry = [](Args...) -> R {
    if constexpr (!std::is_void_v<R>) return R{};
  };
}

template <class Table>
Table QuietLinkTable() {
  Table table;
  ForEachLinkEntry(table, [](auto& entry) { MakeQuiet(entry); });
  return table;
}

}  // namespace testsupport
