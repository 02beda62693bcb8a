/*
 * Accepts TCP connections on a loopback port, pairs each with a new connection to the agent and
 * copies bytes both ways on one thread that sleeps in poll. Bytes from the manager's side are also
 * gathered per connection and cut into whole BER messages, whose ids go into connections_. That
 * thread alone touches links_ until the destructor has joined it, while connections_ is shared
 * with callers under mutex_. The two vectors grow together and never shrink, so one index names
 * the same connection in both.
 */
#include "tests/support/tcp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A BER reader over one message, enough to find its request id or msgID.
class Ber {
 public:
  explicit Ber(const std::string& bytes) : bytes_(bytes) {}

  // The length of the element at `at` and where its contents start; nothing if it is cut short.
  std::optional<std::pair<size_t, size_t>> Header(size_t at) const {
    // Only the tag and length octets are checked here, not that the contents are present. The
    // bytes 30 82 01 0A give 0x82, so two length octets follow: length becomes 1, then 266, and
    // the contents start at 4.
    if (at + 2 > bytes_.size()) return std::nullopt;
    size_t length = Byte(at + 1);
    size_t contents = at + 2;
    if (length & 0x80) {
      const size_t octets = length & 0x7f;
      // Zero octets would be BER's indefinite length, which is not read; more than four is
      // refused, so the length fits in 32 bits.
      if (octets == 0 || octets > 4 || contents + octets > bytes_.size()) return std::nullopt;
      length = 0;
      for (size_t i = 0; i < octets; ++i) length = length << 8 | Byte(contents + i);
      contents += octets;
    }
    return std::make_pair(length, contents);
  }
  // The INTEGER at `at`, and moves *at past it.
  std::optional<long> Integer(size_t* at) const {
    const auto header = Header(*at);
    // Up to four content octets are taken, which fit a long even where it has 32 bits. On refusal
    // *at stays where it was.
    if (!header || Byte(*at) != 0x02 || header->first == 0 || header->first > 4) return std::nullopt;
    // Shifted unsigned: shifting a negative value left is undefined.
    unsigned long bits = (Byte(header->second) & 0x80) ? ~0UL : 0UL;
    // The sign fill is pushed up as octets come in: 02 01 FF gives -1, while 02 02 00 80 starts
    // from zero and gives 128.
    for (size_t i = 0; i < header->first; ++i) bits = bits << 8 | Byte(header->second + i);
    *at = header->second + header->first;
    return static_cast<long>(bits);
  }
  // Moves *at past the element there.
  bool Skip(size_t* at) const {
    const auto header = Header(*at);
    if (!header) return false;
    *at = header->second + header->first;
    return true;
  }
  // Moves *at into the constructed element there.
  bool Enter(size_t* at) const {
    const auto header = Header(*at);
    if (!header) return false;
    *at = header->second;
    return true;
  }
  unsigned Byte(size_t at) const { return static_cast<unsigned char>(bytes_.at(at)); }

 private:
  const std::string& bytes_;
};

// message ::= SEQUENCE { version, community, PDU { request-id, ... } } in v1/v2c;
// SEQUENCE { version, SEQUENCE { msgID, ... }, ... } in SNMPv3.
long MessageId(const std::string& message) {
  // Walks down by position: into the outer SEQUENCE, past the version, then into the element whose
  // first field is the id. SNMPv3 has it in the very next element, the older versions one further
  // on, behind the community.
  const Ber ber(message);
  size_t at = 0;
  if (!ber.Enter(&at)) return -1;
  const std::optional<long> version = ber.Integer(&at);
  if (!version) return -1;
  if (*version == 3) {
    if (!ber.Enter(&at)) return -1;
  } else if (!ber.Skip(&at) || !ber.Enter(&at)) {
    return -1;
  }
  return ber.Integer(&at).value_or(-1);
}

}  // namespace

size_t SnmpMessageLength(const std::string& bytes) {
  const auto header = Ber(bytes).Header(0);
  // A whole message has at least its two header octets, so 0 cannot be mistaken for a length.
  if (!header || header->second + header->first > bytes.size()) return 0;
  return header->second + header->first;
}

TcpRelay::TcpRelay(uint16_t agent_port) : agent_port_(agent_port) {
  listening_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listening_ < 0) Fail("socket");
  // Port 0 lets the kernel pick a free port, so tests running side by side do not collide;
  // getsockname then reads back which one it was.
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (bind(listening_, reinterpret_cast<sockaddr*>(&address), size) != 0) Fail("bind");
  if (listen(listening_, 16) != 0) Fail("listen");
  if (getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size) != 0) Fail("getsockname");
  port_ = ntohs(address.sin_port);
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) Fail("pipe2");
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  // Started last, since Serve uses the listening socket and the pipe from its first step.
  thread_ = std::thread([this] { Serve(); });
}

TcpRelay::~TcpRelay() {
  // The byte makes the pipe readable, which ends a poll that has no timeout. The descriptors are
  // closed only after the join, as the thread may be using them until then.
  const char stop = 0;
  (void)!write(wake_write_, &stop, 1);
  thread_.join();
  for (const Link& link : links_) {
    if (link.manager >= 0) close(link.manager);
    if (link.agent >= 0) close(link.agent);
  }
  close(listening_);
  close(wake_read_);
  close(wake_write_);
}

std::string TcpRelay::address() const { return "tcp:127.0.0.1:" + std::to_string(port_); }

std::vector<TcpRelay::MessageIds> TcpRelay::Connections() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return connections_;
}

void TcpRelay::Serve() {
  for (;;) {
    // Built anew each pass: the pipe, the listener, then two entries per link, so link 1 is at 4
    // and 5. A closed link keeps its entries with descriptor -1, which poll skips, and so later
    // links keep their index.
    std::vector<pollfd> waited = {{wake_read_, POLLIN, 0}, {listening_, POLLIN, 0}};
    for (const Link& link : links_) {
      waited.push_back({link.manager, POLLIN, 0});
      waited.push_back({link.agent, POLLIN, 0});
    }
    if (poll(waited.data(), waited.size(), -1) < 0 && errno != EINTR) return;
    if (waited[0].revents != 0) return;
    const size_t polled = links_.size();  // a link accepted below waits for the next poll
    // Runs before any reference into links_ is taken below, because its push_back may move the
    // elements.
    if (waited[1].revents != 0) Accept();
    for (size_t i = 0; i < polled; ++i) {
      Link& link = links_[i];
      if (link.manager < 0) continue;
      const short from_manager = waited[2 + 2 * i].revents;
      const short from_agent = waited[3 + 2 * i].revents;
      // Any event leads to a read, hang-ups and errors included, and recv then tells whether the
      // side is gone. One side ending closes both.
      const bool open = (from_manager == 0 || Forward(link, i, true)) && (from_agent == 0 || Forward(link, i, false));
      if (open) continue;
      close(link.manager);
      close(link.agent);
      link.manager = link.agent = -1;
    }
  }
}

void TcpRelay::Accept() {
  const int manager = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
  if (manager < 0) return;
  const int agent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in to = Loopback(agent_port_);
  // An agent that refuses the connection leaves no link and no entry in connections_; the manager
  // just sees its own connection closed.
  if (agent < 0 || connect(agent, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(manager);
    if (agent >= 0) close(agent);
    return;
  }
  links_.push_back({manager, agent, {}});
  std::lock_guard<std::mutex> guard(mutex_);
  connections_.emplace_back();
}

bool TcpRelay::Forward(Link& link, size_t index, bool from_manager) {
  char buffer[65536];
  const ssize_t got = recv(from_manager ? link.manager : link.agent, buffer, sizeof buffer, 0);
  if (got <= 0) return false;
  const int to = from_manager ? link.agent : link.manager;
  for (ssize_t sent = 0; sent < got;) {
    // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed peer into an error instead of a SIGPIPE that would end the test program.
    const ssize_t n = send(to, buffer + sent, got - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += n;
  }
  if (from_manager) {
    // TCP keeps no message boundaries: with messages of 100 bytes, a read of 150 records one and
    // leaves 50 here for the next read to complete.
    link.unframed.append(buffer, got);
    Record(index, link.unframed);
  }
  return true;
}

// Takes each whole message off the front of what the manager sent.
void TcpRelay::Record(size_t index, std::string& unframed) {
  for (size_t length; (length = SnmpMessageLength(unframed)) != 0;) {
    const long id = MessageId(unframed.substr(0, length));
    unframed.erase(0, length);
    // Taken for each id alone, so a caller of Connections() waits only for one push_back, not for
    // the parsing.
    std::lock_guard<std::mutex> guard(mutex_);
    connections_[index].push_back(id);
  }
}
