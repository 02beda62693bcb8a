#include "tests/support/fake_agent.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <system_error>
#include <utility>

namespace {

[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

FakeAgent::FakeAgent(FakeScript script, uint16_t port) : script_(std::move(script)) {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  wake_read_ = wake[0];
  wake_write_ = wake[1];

  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons(port);
  socklen_t local_size = sizeof local;
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) {
    const int error = errno;
    for (int fd : {socket_, wake_read_, wake_write_}) {
      if (fd >= 0) close(fd);
    }
    throw std::system_error(error, std::generic_category(), "fake agent socket");
  }
  port_ = ntohs(local.sin_port);
  thread_ = std::thread(&FakeAgent::Serve, this);
}

FakeAgent::~FakeAgent() {
  // Closing the write end wakes the poll at once, however long the agent has been idle.
  close(wake_write_);
  thread_.join();
  close(wake_read_);
  close(socket_);
}

std::string FakeAgent::address() const { return "udp:127.0.0.1:" + std::to_string(port_); }

std::vector<FakeRequest> FakeAgent::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t FakeAgent::request_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

void FakeAgent::ForgetRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

void FakeAgent::Serve() {
  std::string buffer(65536, '\0');
  for (;;) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::cerr << "fake agent: poll failed, stopping\n";
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;

    sockaddr_in peer{};
    socklen_t peer_size = sizeof peer;
    const ssize_t got =
        recvfrom(socket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&peer), &peer_size);
    if (got < 0) continue;  // e.g. an ICMP error from an earlier answer; nothing to do
    const std::optional<std::string> reply = Handle(std::string_view(buffer.data(), static_cast<size_t>(got)));
    if (reply) {
      // A lost answer is what UDP allows; the client's timeout covers it.
      (void)sendto(socket_, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&peer), peer_size);
    }
  }
}

std::optional<std::string> FakeAgent::Handle(std::string_view datagram) {
  std::optional<FakeRequest> request = DecodeRequest(datagram);
  if (!request) return std::nullopt;
  {
    // Recorded before the script runs, so a test sees the request even when the answer is silence.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(*request);
  }
  std::optional<FakeAnswer> answer;
  try {
    answer = script_(*request);
  } catch (const std::exception& e) {
    // Throwing here would end the whole test binary; an unanswered request fails the test more readably.
    std::cerr << "fake agent: script threw, not answering: " << e.what() << "\n";
    return std::nullopt;
  }
  if (!answer) return std::nullopt;
  return EncodeResponse(*request, *answer);
}
