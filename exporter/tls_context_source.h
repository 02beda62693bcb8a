// The TLS context for a server's new connections: the one tls_server_config describes, made again
// the same way whenever its certificate, key or client CA file changes on disk, so that a renewed
// certificate is served without a restart; a renewal that cannot be served keeps the last good one.
// Inline PEM never changes and is read once.
// Threads: Current from any thread (the server's, at each accept); `tell` is called on that thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>
#include <yaml-cpp/yaml.h>

#include "threads/mutex.h"

namespace boost::asio::ssl {
class context;
}

namespace qiraoid {

class TlsContextSource {
 public:
  using Tell = std::function<void(const std::string& line)>;

  // What the node describes, read now as ReadTlsServerConfig reads it; nullptr with its problems
  // added when it has any. `tell` hears, in one line naming `config` and never a key's text, when
  // changed files are refused, and once a good pair is served again.
  static std::shared_ptr<TlsContextSource> Read(const YAML::Node& node, const std::string& config,
                                                const std::string& program, Tell tell,
                                                std::vector<std::string>* problems);

  // The context a connection accepted now is served with; the connection keeps it, as its stream
  // refers to it. The files are compared with stat on every call rather than once a second: a
  // few stat calls cost far less than the handshake that follows, and need no clock.
  std::shared_ptr<boost::asio::ssl::context> Current() EXCLUDES(mutex_);

 private:
  // What stat says of a file: a renewal written in place or renamed over it changes it. The change
  // time too, so that an unreadable file made readable is read again.
  struct Stamp {
    int error = 0;  // stat's errno; the rest is zero with it
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified_ns = 0;
    long long changed_ns = 0;
    bool operator==(const Stamp& other) const;
  };
  static std::vector<Stamp> StampsOf(const std::vector<std::string>& files);

  TlsContextSource(const YAML::Node& node, const std::string& config, const std::string& program, Tell tell);

  const YAML::Node node_;  // a clone, only read under mutex_
  const std::string config_;
  const std::string program_;
  const std::vector<std::string> files_;  // none when all is inline
  const Tell tell_;
  Mutex mutex_;
  std::shared_ptr<boost::asio::ssl::context> context_ GUARDED_BY(mutex_);
  std::vector<Stamp> stamps_ GUARDED_BY(mutex_);  // of the files last read
  bool refused_ GUARDED_BY(mutex_) = false;  // the files last read were told as refused
};

}  // namespace qiraoid
