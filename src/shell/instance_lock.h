#pragma once
// Keeps a second player from running the same game at the same time. The lock is an abstract local
// socket named after the game folder: the system releases it when the process ends, however it ends, and
// it leaves no file behind.
#include <string>

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this process now holds the lock of the game folder (a host path); false when another
  // holder has it.
  bool Acquire(const std::string& gameFolder);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};
