// The pool of live connections that every libcurl transfer of the process draws on.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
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

  static ConnectionPool& Instance() {
    static ConnectionPool pool;
    return pool;
  }

  // The share for a transfer that starts now; null when none can be made (the transfer then
  // goes on without a pool). Each share acquired is released once the transfer's easy handle
  // has been cleaned up.
  CURLSH* Acquire() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!share_) {
      ShareHandle share(curl_share_init());
      for (const curl_lock_data data :
           {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
        if (!share || curl_share_setopt(share.get(), CURLSHOPT_SHARE, data) != CURLSHE_OK) {
          return nullptr;
        }
      }
      share_ = std::move(share);
    }
    if (!closer_.joinable()) closer_ = std::thread([this] { CloseWhenIdle(); });
    ++inUse_;
    return share_.get();
  }

  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --inUse_;
      lastRelease_ = Clock::now();
    }
    changed_.notify_all();
  }

  uint32_t idleMs() const {
    const uint32_t limit = idleMs_.load();
    return limit != 0 ? limit : kPoolIdleMs;
  }

  void SetIdleMs(uint32_t milliseconds) {
    idleMs_.store(milliseconds);
    changed_.notify_all();
  }

  void CloseAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inUse_ == 0) share_.reset();
  }

  ~ConnectionPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (closer_.joinable()) closer_.join();
  }

 private:
  ConnectionPool() = default;

  void CloseWhenIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      if (!share_ || inUse_ > 0) {
        changed_.wait(lock);
        continue;
      }
      const auto closeAt = lastRelease_ + std::chrono::milliseconds(idleMs());
      if (Clock::now() >= closeAt) {
        share_.reset();  // closes every pooled connection
        continue;
      }
      changed_.wait_until(lock, closeAt);
    }
  }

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
