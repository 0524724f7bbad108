// The demo sites stand up to what a client sends, and their program tells a busy port plainly.
#include "demo/demo_sites.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace pagewick::demo {
namespace {

// Sends the bytes to 127.0.0.1:port, ends the sending side, and gives the whole answer.
std::string Exchange(uint16_t port, const std::string& bytes) {
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  std::string answer;
  // When the connect fails, the answer stays empty and the socket is still closed below.
  if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(client, SHUT_WR);
    char buffer[4096];
    for (;;) {
      pollfd readable{client, POLLIN, 0};
      // Each read waits up to 10 s; a timeout or a poll error ends the loop with whatever has come
      // so far.
      if (::poll(&readable, 1, 10000) <= 0) break;
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      // A zero from recv is the server closing its side, which marks the end of a whole answer.
      if (got <= 0) break;
      answer.append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(client);
  return answer;
}

TEST(DemoSites, AMalformedContentLengthLeavesTheServerStanding) {
  DemoSites sites;
  // The Content-Length values cover a non-number, a negative, one too large for 64 bits and an
  // empty value.
  for (const char* length : {"abc", "-1", "99999999999999999999999999", ""}) {
    SCOPED_TRACE(length);
    const std::string answer =
        Exchange(sites.port(), std::string("POST /modules/article/searchh.php HTTP/1.0\r\n") +
                                   "Content-Length: " + length + "\r\n\r\nsearchkey=x");
    // rfind with position 0 returning 0 means the answer begins with the success status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  }
  EXPECT_EQ(Exchange(sites.port(), "GET / HTTP/1.0\r\n\r\n").rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  // Five requests are recorded: the four malformed POSTs and the GET, so none of them was dropped.
  EXPECT_EQ(sites.Requests().size(), 5u);
}

TEST(DemoSitesProgram, ABusyPortIsOneClearLineAndAFailure) {
  // While holder lives it keeps the port bound, so the program started on the same port cannot
  // listen.
  const DemoSites holder;  // holds the port
  const std::string port = std::to_string(holder.port());
  FILE* program =
      ::popen((std::string(PAGEWICK_DEMO_SITES_PROGRAM) + " " + port + " 2>&1").c_str(), "r");
  ASSERT_NE(program, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, program) != nullptr) output += buffer;
  const int status = ::pclose(program);
  // WIFEXITED rules out a crash by signal before the exit status of 1 is checked.
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(output, "pagewick-demo-sites: cannot listen on 127.0.0.1:" + port +
                        " (Address already in use)\n");
}

}  // namespace
}  // namespace pagewick::demo
