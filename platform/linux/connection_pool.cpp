/*
 * Hands out one curl share for the whole process and closes it when idle. Acquire makes the share
 * on first need, starts the closing thread once and counts the holder; Release drops the count,
 * stamps the time and wakes that thread. The thread waits while no share exists or a transfer
 * holds it, and drops the share once the idle limit has passed since the last release. SetIdleMs
 * and CloseAll act under the same mutex, so the share changes only while no transfer holds it.
 */
#include "platform/linux/connection_pool.h"

#include <utility>

namespace pagewick::platform {

ConnectionPool& ConnectionPool::Instance() {
  static ConnectionPool pool;
  return pool;
}

CURLSH* ConnectionPool::Acquire() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!share_) {
    ShareHandle share(curl_share_init());
    for (const curl_lock_data data :
         {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
      // A share that cannot share all three gives null, and share_ stays empty, so the next
      // Acquire tries again.
      if (!share || curl_share_setopt(share.get(), CURLSHOPT_SHARE, data) != CURLSHE_OK) {
        return nullptr;
      }
    }
    share_ = std::move(share);
  }
  // Started once and joined only by the destructor.
  if (!closer_.joinable()) closer_ = std::thread([this] { CloseWhenIdle(); });
  ++inUse_;
  return share_.get();
}

void ConnectionPool::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --inUse_;
    lastRelease_ = Clock::now();
  }
  changed_.notify_all();
}

uint32_t ConnectionPool::idleMs() const {
  const uint32_t limit = idleMs_.load();
  return limit != 0 ? limit : kPoolIdleMs;
}

void ConnectionPool::SetIdleMs(uint32_t milliseconds) {
  idleMs_.store(milliseconds);
  changed_.notify_all();
}

void ConnectionPool::CloseAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (inUse_ == 0) share_.reset();
}

ConnectionPool::~ConnectionPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (closer_.joinable()) closer_.join();
}

void ConnectionPool::CloseWhenIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!share_ || inUse_ > 0) {
      changed_.wait(lock);
      continue;
    }
    // A release at time t with the 30000 ms limit closes at t + 30 s; a Release or SetIdleMs
    // before then wakes the wait and the time is worked out again.
    const auto closeAt = lastRelease_ + std::chrono::milliseconds(idleMs());
    if (Clock::now() >= closeAt) {
      share_.reset();  // closes every pooled connection
      continue;
    }
    changed_.wait_until(lock, closeAt);
  }
}

}  // namespace pagewick::platform
