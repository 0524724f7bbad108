// A site on 127.0.0.1 for the Windows tests under Wine, on Winsock: it listens on a free port,
// takes one client on a thread of its own, reads its request and hands the connection to answer,
// then closes it. answer should end soon once stopping() is true: from Stop(), or when the site
// goes (which waits for it).
#pragma once

#include <winsock2.h>  // before windows.h, which would bring in the old winsock.h

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace pagewick::testing {

class LoopbackSite {
 public:
  explicit LoopbackSite(std::function<void(SOCKET client)> answer) : answer_(std::move(answer)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackSite() {
    Stop();
    closesocket(listener_);
    thread_.join();
    WSACleanup();
  }
  LoopbackSite(const LoopbackSite&) = delete;
  LoopbackSite& operator=(const LoopbackSite&) = delete;

  uint16_t port() const { return port_; }
  // "127.0.0.1:PORT".
  std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
  void Stop() { stopping_ = true; }
  bool stopping() const { return stopping_; }

 private:
  void Serve() {
    const SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    char request[4096];
    recv(client, request, sizeof request, 0);
    answer_(client);
    closesocket(client);
  }

  std::function<void(SOCKET)> answer_;
  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace pagewick::testing
