// The pool of live connections that every libcurl transfer of the process draws on.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/linux/curl_handles.h"

namespace pagewick::platform {

// At most this many connections are kept, and one idle for longer than the idle limit is
// closed. 30 s is below the keep-alive time of common servers (nginx keeps 75 s), so most
// pooled connections are ended by us rather than found dead, and long enough for the requests
// of one click, which follow each other within seconds.
inline constexpr long kPoolSize = 8;
inline constexpr uint32_t kPoolIdleMs = 30000;

// The live connections of the whole process, kept per host and port together with the name
// look-ups and the TLS sessions, in one curl share that every transfer uses whatever root it
// comes from; a later request to the same server goes out on a connection an earlier one left
// open (HTTP/1.1 keep-alive). curl keeps at most kPoolSize of them (closing the oldest idle one
// first), reuses none that has been idle past the idle limit, checks that a pooled connection is
// still alive before it reuses it, and sends the request once more on a fresh connection when a
// reused one turns out to be closed before any answer came.
//
// A thread of the pool closes every pooled connection once none has been in use for the idle
// limit, so idle connections do not linger while the program waits for the reader. It touches
// the share only while no transfer holds it, so the share is never used by two threads at once.
class ConnectionPool {
 public:
  using Clock = std::chrono::steady_clock;

  static ConnectionPool& Instance();

  // The share for a transfer that starts now; null when none can be made (the transfer then
  // goes on without a pool). Each share acquired is released once the transfer's easy handle
  // has been cleaned up.
  CURLSH* Acquire();
  void Release();

  // The idle limit: kPoolIdleMs, or what SetIdleMs set (0 puts back kPoolIdleMs).
  uint32_t idleMs() const;
  void SetIdleMs(uint32_t milliseconds);

  // Closes every pooled connection now, when no transfer holds the share.
  void CloseAll();

  ~ConnectionPool();

 private:
  ConnectionPool() = default;

  void CloseWhenIdle();  // the closing thread

  std::mutex mutex_;
  std::condition_variable changed_;
  ShareHandle share_;
  int inUse_ = 0;
  Clock::time_point lastRelease_;
  bool stopping_ = false;
  std::atomic<uint32_t> idleMs_{0};  // 0: kPoolIdleMs
  std::thread closer_;
};

}  // namespace pagewick::platform
