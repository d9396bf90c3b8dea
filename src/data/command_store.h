#pragma once
// Storage for the lines of command lists. A list read from a file keeps the operands, texts and move
// routes of all its lines in a few large blocks (a CommandStore) instead of a heap block or three per line.
// Each line refers to its part of the store and keeps the store alive, so that lines can be copied and kept
// apart from the list they came from; a line changed in code gets a small store of its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct MoveRoute;

// A move route's settings: what a route holds besides its commands (MoveRoute, event_command.h, adds them;
// StoredMoveRoute below keeps them in a store).
struct MoveRouteSettings {
  uint8_t moveType = 0;
  uint8_t animationSpeed = 3;
  uint8_t moveSpeed = 3;
  uint8_t moveFrequency = 3;
  uint8_t optionFlags = 3;
  // Bit 0: repeat the route; bit 1: go on with the next command when a move cannot be made.
  uint8_t routeFlags = 2;

  bool HasSteppingAnimation() const { return (optionFlags & 0x01) != 0; }
  bool HasWalkingAnimation() const { return (optionFlags & 0x02) != 0; }
  bool IsDirectionFixed() const { return (optionFlags & 0x04) != 0; }
  bool IsPassThrough() const { return (optionFlags & 0x08) != 0; }
  bool IsAboveCharacters() const { return (optionFlags & 0x10) != 0; }
  bool HasTallCollision() const { return (optionFlags & 0x20) != 0; }
  bool IsHalfTileUp() const { return (optionFlags & 0x40) != 0; }

  bool operator==(const MoveRouteSettings&) const = default;
};

class CommandStore {
 public:
  // The first block is made `firstBlockBytes` long, later ones `laterBlockBytes` (each at least as long as
  // the value it is made for).
  explicit CommandStore(size_t firstBlockBytes = 0, size_t laterBlockBytes = kBlockBytes)
      : firstBlockBytes_(firstBlockBytes), laterBlockBytes_(laterBlockBytes) {}
  CommandStore(const CommandStore&) = delete;
  CommandStore& operator=(const CommandStore&) = delete;

  // Room for n values of a type that needs no destructor; it stays where it is while the store lives.
  template <typename T>
  T* Allocate(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    return static_cast<T*>(AllocateBytes(n * sizeof(T), alignof(T)));
  }
  // A copy of the text in the store.
  std::string_view CopyText(std::string_view text);

  static constexpr size_t kBlockBytes = 64 * 1024;

 private:
  void* AllocateBytes(size_t bytes, size_t alignment);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  size_t left_ = 0;
  size_t firstBlockBytes_;
  size_t laterBlockBytes_;
};

// While a scope lives, the command lines read (EventCommand::Read) go into its one store; without a scope
// each line read gets a store of its own. Scopes nest: the innermost one counts.
class CommandStoreScope {
 public:
  explicit CommandStoreScope(size_t firstBlockBytes);
  ~CommandStoreScope();
  CommandStoreScope(const CommandStoreScope&) = delete;
  CommandStoreScope& operator=(const CommandStoreScope&) = delete;

  // The store of the innermost scope, or null outside every scope.
  static const std::shared_ptr<CommandStore>* Current();

 private:
  std::shared_ptr<CommandStore> store_;
  CommandStoreScope* outer_;
};

// A read-only array whose values lie in a store (or in static storage), which it keeps alive.
template <typename T>
class StoredArray {
 public:
  using value_type = T;
  using const_iterator = const T*;
  using iterator = const T*;

  StoredArray() = default;
  StoredArray(std::shared_ptr<const T> data, size_t size) : data_(std::move(data)), size_(static_cast<uint32_t>(size)) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* data() const { return data_.get(); }
  const T& operator[](size_t i) const { return data_.get()[i]; }
  const T& at(size_t i) const {
    if (i >= size_) throw std::out_of_range("StoredArray::at");
    return (*this)[i];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }

  friend bool operator==(const StoredArray& a, const StoredArray& b) {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 protected:
  std::shared_ptr<const T> data_;
  uint32_t size_ = 0;
};

// The integer operands of a command line (operand 0 is the command code).
class CommandOperands : public StoredArray<int32_t> {
 public:
  CommandOperands() = default;
  CommandOperands(std::shared_ptr<const int32_t> data, size_t size) : StoredArray(std::move(data), size) {}
  CommandOperands(std::initializer_list<int32_t> values) { Set(values.begin(), values.size()); }
  CommandOperands(const std::vector<int32_t>& values) { Set(values.data(), values.size()); }  // NOLINT
  CommandOperands& operator=(std::initializer_list<int32_t> values) { return Set(values.begin(), values.size()); }
  CommandOperands& operator=(const std::vector<int32_t>& values) { return Set(values.data(), values.size()); }

  // The one operand 0 of a fresh line, without a store.
  static CommandOperands Zero();

  void assign(size_t n, int32_t value);
  void resize(size_t n, int32_t value = 0);
  void push_back(int32_t value);
  void clear() { *this = CommandOperands(); }

  friend bool operator==(const CommandOperands& a, const std::vector<int32_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  CommandOperands& Set(const int32_t* values, size_t n);
};

// The texts of a command line.
class CommandStrings : public StoredArray<std::string_view> {
 public:
  CommandStrings() = default;
  CommandStrings(std::shared_ptr<const std::string_view> data, size_t size) : StoredArray(std::move(data), size) {}
  CommandStrings(std::initializer_list<std::string_view> texts) { Set(texts.begin(), texts.size()); }
  CommandStrings(const std::vector<std::string>& texts);  // NOLINT
  CommandStrings& operator=(std::initializer_list<std::string_view> texts) { return Set(texts.begin(), texts.size()); }
  CommandStrings& operator=(const std::vector<std::string>& texts);

  void assign(size_t n, std::string_view text);
  void resize(size_t n);
  void push_back(std::string_view text);
  void clear() { *this = CommandStrings(); }

  friend bool operator==(const CommandStrings& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

 private:
  CommandStrings& Set(const std::string_view* texts, size_t n);
};

// A move command and a move route as a store keeps them.
struct StoredMoveCommand {
  uint8_t code = 0;
  uint32_t argCount = 0;
  const int32_t* args = nullptr;
  std::string_view text;
};
struct StoredMoveRoute {
  MoveRouteSettings settings;
  uint32_t commandCount = 0;
  const StoredMoveCommand* commands = nullptr;
};

// The move routes of a command line (empty, or the one route of a command that moves a character). A route
// is handed out as a MoveRoute of its own.
class CommandRoutes {
 public:
  CommandRoutes() = default;
  CommandRoutes(std::shared_ptr<const StoredMoveRoute> data, size_t size) : routes_(std::move(data), size) {}
  CommandRoutes(std::initializer_list<MoveRoute> routes);
  CommandRoutes(const std::vector<MoveRoute>& routes);  // NOLINT
  CommandRoutes& operator=(std::initializer_list<MoveRoute> routes);
  CommandRoutes& operator=(const std::vector<MoveRoute>& routes);

  size_t size() const { return routes_.size(); }
  bool empty() const { return routes_.empty(); }
  MoveRoute operator[](size_t i) const;

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = MoveRoute;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = MoveRoute;
    const_iterator(const CommandRoutes* routes, size_t i) : routes_(routes), i_(i) {}
    MoveRoute operator*() const;
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return i_ == other.i_; }

   private:
    const CommandRoutes* routes_;
    size_t i_;
  };
  using iterator = const_iterator;
  using value_type = MoveRoute;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void resize(size_t n);
  void push_back(const MoveRoute& route);
  void clear() { routes_ = StoredArray<StoredMoveRoute>(); }

  friend bool operator==(const CommandRoutes& a, const CommandRoutes& b);

  // Copies a route into a store.
  static StoredMoveRoute Store(CommandStore& store, const MoveRoute& route);

 private:
  CommandRoutes& Set(const MoveRoute* routes, size_t n);
  StoredArray<StoredMoveRoute> routes_;
};
