// A guard for tests of input that once hung the program (a FIFO opened for
// reading blocks until a writer comes): a regression must fail, never leave
// the test run waiting for ever.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

// Runs body; when it has not returned within `seconds`, the whole test program
// ends at once with a message naming `what` (a thread blocked in open() cannot
// be stopped any other way).
template <typename F>
void within_seconds(int seconds, const std::string& what, F&& body) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) {
      std::fprintf(stderr, "HANG: %s did not return within %d seconds\n", what.c_str(), seconds);
      std::fflush(stderr);
      _exit(3);
    }
  });
  body();
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_one();
  watchdog.join();
}

// The two kinds of entry that stand where a regular file is expected.
enum class odd_entry { fifo, folder };

inline const char* odd_entry_name(odd_entry kind) {
  return kind == odd_entry::fifo ? "a FIFO" : "a folder";
}

// Makes path a FIFO (nobody ever writes to it) or an empty folder.
inline bool make_odd_entry(const std::string& path, odd_entry kind) {
  return kind == odd_entry::fifo ? mkfifo(path.c_str(), 0644) == 0 : mkdir(path.c_str(), 0755) == 0;
}
