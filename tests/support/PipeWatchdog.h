// Named pipes for tests of code that must never wait on one. Opening a pipe for reading waits
// for a writer, so code that does so would hang its test. A watchdog, for the scope it lives in,
// lets such an open return: when the calls under test are still running after a grace period
// (calls that do not wait return long before it), it opens each pipe for writing, which wakes a
// reader waiting in open, and notes that it had to. The test then fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tltest {

class CPipeWatchdog {
 public:
  explicit CPipeWatchdog(std::vector<std::string> pipes, std::chrono::milliseconds grace = std::chrono::seconds(10))
      : fPipes(std::move(pipes)), fThread([this, grace] { Watch(grace); }) {}
  ~CPipeWatchdog() {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fDone = true;
    }
    fWake.notify_all();
    fThread.join();
  }
  CPipeWatchdog(const CPipeWatchdog&) = delete;
  CPipeWatchdog& operator=(const CPipeWatchdog&) = delete;

  // True when a call had to be woken from an open of one of the pipes.
  bool Fired() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fFired;
  }

 private:
  void Watch(std::chrono::milliseconds grace) {
    std::unique_lock<std::mutex> lock(fMutex);
    if (fWake.wait_for(lock, grace, [this] { return fDone; })) return;
    // Still running: wake whoever waits in an open, again and again until the scope ends.
    do {
      for (const std::string& pipe : fPipes) {
        const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // fails while nobody reads
        if (fd >= 0) {
          fFired = true;
          close(fd);
        }
      }
    } while (!fWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return fDone; }));
  }

  std::vector<std::string> fPipes;
  std::mutex fMutex;
  std::condition_variable fWake;
  bool fDone = false;
  bool fFired = false;
  std::thread fThread;
};

}  // namespace tltest
