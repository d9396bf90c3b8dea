#pragma once
// An ordered map from a name (Shift-JIS bytes, compared as bytes) to an index.
#include <map>
#include <string>

class NameIndexMap {
 public:
  // The index stored for `name`, or -1.
  int Find(const std::string& name) const {
    auto it = map_.find(name);
    return it == map_.end() ? -1 : it->second;
  }
  void Set(const std::string& name, int index) { map_[name] = index; }
  bool Erase(const std::string& name) { return map_.erase(name) > 0; }
  void Clear() { map_.clear(); }
  size_t Size() const { return map_.size(); }
  const std::map<std::string, int>& Entries() const { return map_; }

 private:
  std::map<std::string, int> map_;
};
