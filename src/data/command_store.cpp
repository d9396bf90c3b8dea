/*
 * Keeps command-line data in bump-allocated blocks that shared pointers keep alive. CommandStore
 * hands out aligned pieces of blocks it never frees or moves, so pointers into it stay valid while
 * it lives. CommandStoreScope keeps a per-thread chain of scopes whose innermost store Current
 * returns. The operand, string and route arrays point into a store through aliasing shared
 * pointers, so any copy keeps the whole store alive. Each change copies the values out, edits them
 * and builds a fresh small store, leaving other copies on the old one.
 */
#include "data/command_store.h"

#include <algorithm>
#include <cstring>

#include "data/event_command.h"

// --- the store ---

void* CommandStore::AllocateBytes(size_t bytes, size_t alignment) {
  // Bytes to the next multiple of alignment: an address ending in 0x13 with alignment 4 gives (4 -
  // 3) % 4 = 1; a null next_ gives 0 and takes the branch below.
  size_t pad = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
  if (!next_ || pad + bytes > left_) {
    // bytes + alignment leaves room for the worst padding, so a value bigger than the block size
    // gets a block fitted to it; the rest of the old block goes unused.
    const size_t size = std::max(bytes + alignment, blocks_.empty() ? firstBlockBytes_ : laterBlockBytes_);
    // Blocks are left uninitialised, as Allocate only serves trivially destructible types, and old
    // blocks stay in blocks_ so earlier pointers remain valid.
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
    pad = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
  }
  std::byte* at = next_ + pad;
  next_ = at + bytes;
  left_ -= pad + bytes;
  return at;
}

std::string_view CommandStore::CopyText(std::string_view text) {
  // Empty text takes no room and yields a default, null-data view.
  if (text.empty()) return std::string_view();
  char* at = Allocate<char>(text.size());
  std::memcpy(at, text.data(), text.size());
  return std::string_view(at, text.size());
}

namespace {

CommandStoreScope*& InnermostScope() {
  // thread_local gives each thread its own chain of scopes.
  static thread_local CommandStoreScope* innermost = nullptr;
  return innermost;
}

// A store for one value made in code: its blocks just hold the value.
std::shared_ptr<CommandStore> SmallStore(size_t bytes) { return std::make_shared<CommandStore>(bytes + 16, 0); }

}  // namespace

CommandStoreScope::CommandStoreScope(size_t firstBlockBytes)
    : store_(std::make_shared<CommandStore>(firstBlockBytes)), outer_(InnermostScope()) {
  InnermostScope() = this;
}

CommandStoreScope::~CommandStoreScope() { InnermostScope() = outer_; }

// The pointer is to the scope's member, valid only while that scope lives.
const std::shared_ptr<CommandStore>* CommandStoreScope::Current() {
  return InnermostScope() ? &InnermostScope()->store_ : nullptr;
}

// --- operands ---

CommandOperands CommandOperands::Zero() {
  static const int32_t zero[1] = {0};
  // A no-op deleter over static storage: every copy of Zero shares one operand with no store.
  static const std::shared_ptr<const int32_t> shared(zero, [](const int32_t*) {});
  return CommandOperands(shared, 1);
}

CommandOperands& CommandOperands::Set(const int32_t* values, size_t n) {
  if (n == 0) {
    data_.reset();
    size_ = 0;
    return *this;
  }
  // SmallStore gives the first block bytes + 16 for padding; later blocks get size 0, so each is
  // sized to its request.
  std::shared_ptr<CommandStore> store = SmallStore(n * sizeof(int32_t));
  int32_t* at = store->Allocate<int32_t>(n);
  std::copy(values, values + n, at);
  // Aliasing constructor: data_ owns the store but points at the operands, and the last copy to go
  // frees the store.
  data_ = std::shared_ptr<const int32_t>(std::move(store), at);
  size_ = static_cast<uint32_t>(n);
  return *this;
}

void CommandOperands::assign(size_t n, int32_t value) { *this = std::vector<int32_t>(n, value); }

void CommandOperands::resize(size_t n, int32_t value) {
  // Copy out, edit and rebuild: each resize or push_back makes a new store of the full new size.
  std::vector<int32_t> values(begin(), end());
  values.resize(n, value);
  *this = values;
}

void CommandOperands::push_back(int32_t value) {
  std::vector<int32_t> values(begin(), end());
  values.push_back(value);
  *this = values;
}

// --- strings ---

CommandStrings::CommandStrings(const std::vector<std::string>& texts) { *this = texts; }

CommandStrings& CommandStrings::operator=(const std::vector<std::string>& texts) {
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  return Set(views.data(), views.size());
}

CommandStrings& CommandStrings::Set(const std::string_view* texts, size_t n) {
  if (n == 0) {
    data_.reset();
    size_ = 0;
    return *this;
  }
  // Two texts "ab" and "c" need 2 * sizeof(std::string_view) + 3 bytes; the extra 16 of SmallStore
  // covers padding.
  size_t bytes = n * sizeof(std::string_view);
  for (size_t i = 0; i < n; ++i) bytes += texts[i].size();
  std::shared_ptr<CommandStore> store = SmallStore(bytes);
  std::string_view* at = store->Allocate<std::string_view>(n);
  // Texts are copied into the same store, so the views never point at the caller's strings.
  for (size_t i = 0; i < n; ++i) at[i] = store->CopyText(texts[i]);
  data_ = std::shared_ptr<const std::string_view>(std::move(store), at);
  size_ = static_cast<uint32_t>(n);
  return *this;
}

void CommandStrings::assign(size_t n, std::string_view text) {
  const std::vector<std::string_view> views(n, text);
  Set(views.data(), views.size());
}

void CommandStrings::resize(size_t n) {
  std::vector<std::string_view> views(begin(), end());
  views.resize(n);
  Set(views.data(), views.size());
}

void CommandStrings::push_back(std::string_view text) {
  std::vector<std::string_view> views(begin(), end());
  views.push_back(text);
  Set(views.data(), views.size());
}

// --- routes ---

StoredMoveRoute CommandRoutes::Store(CommandStore& store, const MoveRoute& route) {
  StoredMoveRoute stored;
  stored.settings = route;
  stored.commandCount = static_cast<uint32_t>(route.commands.size());
  // The commands, their arguments and their texts all go into the one store; blocks never move, so
  // each stored pointer stays valid.
  StoredMoveCommand* commands = store.Allocate<StoredMoveCommand>(route.commands.size());
  for (size_t i = 0; i < route.commands.size(); ++i) {
    const MoveCommand& command = route.commands[i];
    StoredMoveCommand& out = commands[i];
    out.code = command.code;
    out.argCount = static_cast<uint32_t>(command.args.size());
    int32_t* args = store.Allocate<int32_t>(command.args.size());
    std::copy(command.args.begin(), command.args.end(), args);
    out.args = args;
    out.text = store.CopyText(command.text);
  }
  stored.commands = commands;
  return stored;
}

CommandRoutes::CommandRoutes(std::initializer_list<MoveRoute> routes) { Set(routes.begin(), routes.size()); }
CommandRoutes::CommandRoutes(const std::vector<MoveRoute>& routes) { Set(routes.data(), routes.size()); }
CommandRoutes& CommandRoutes::operator=(std::initializer_list<MoveRoute> routes) {
  return Set(routes.begin(), routes.size());
}
CommandRoutes& CommandRoutes::operator=(const std::vector<MoveRoute>& routes) {
  return Set(routes.data(), routes.size());
}

CommandRoutes& CommandRoutes::Set(const MoveRoute* routes, size_t n) {
  if (n == 0) {
    clear();
    return *this;
  }
  // Starts from a 16-byte block; later blocks are sized to each request.
  std::shared_ptr<CommandStore> store = SmallStore(0);
  StoredMoveRoute* at = store->Allocate<StoredMoveRoute>(n);
  for (size_t i = 0; i < n; ++i) at[i] = Store(*store, routes[i]);
  routes_ = StoredArray<StoredMoveRoute>(std::shared_ptr<const StoredMoveRoute>(std::move(store), at), n);
  return *this;
}

MoveRoute CommandRoutes::operator[](size_t i) const {
  const StoredMoveRoute& stored = routes_[i];
  MoveRoute route;
  // Copies the settings through the base part of MoveRoute.
  static_cast<MoveRouteSettings&>(route) = stored.settings;
  route.commands.resize(stored.commandCount);
  for (size_t k = 0; k < stored.commandCount; ++k) {
    const StoredMoveCommand& command = stored.commands[k];
    MoveCommand& out = route.commands[k];
    out.code = command.code;
    // Rebuilds owned vectors and strings, so each index or iterator dereference allocates a full
    // copy of the route.
    out.args.assign(command.args, command.args + command.argCount);
    out.text = std::string(command.text);
  }
  return route;
}

MoveRoute CommandRoutes::const_iterator::operator*() const { return (*routes_)[i_]; }

void CommandRoutes::resize(size_t n) {
  std::vector<MoveRoute> routes(begin(), end());
  routes.resize(n);
  *this = routes;
}

void CommandRoutes::push_back(const MoveRoute& route) {
  std::vector<MoveRoute> routes(begin(), end());
  routes.push_back(route);
  *this = routes;
}

bool operator==(const CommandRoutes& a, const CommandRoutes& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Compares the rebuilt MoveRoutes, using MoveRoute's operator==.
    if (!(a[i] == b[i])) return false;
  }
  return true;
}
