#include "exporter/tls_context_source.h"

#include <cerrno>
#include <utility>

#include <sys/stat.h>

#include <boost/asio/ssl/context.hpp>

#include "exporter/tls_server_config.h"

namespace qiraoid {

namespace {

std::string Joined(const std::vector<std::string>& problems) {
  std::string line;
  for (const std::string& problem : problems) line += (line.empty() ? "" : "; ") + problem;
  return line;
}

long long Nanoseconds(const timespec& time) { return time.tv_sec * 1'000'000'000LL + time.tv_nsec; }

}  // namespace

bool TlsContextSource::Stamp::operator==(const Stamp& other) const {
  return error == other.error && device == other.device && inode == other.inode && size == other.size &&
         modified_ns == other.modified_ns && changed_ns == other.changed_ns;
}

std::vector<TlsContextSource::Stamp> TlsContextSource::StampsOf(const std::vector<std::string>& files) {
  std::vector<Stamp> stamps;
  for (const std::string& file : files) {
    struct stat status {};
    Stamp stamp;
    if (::stat(file.c_str(), &status) != 0) {
      stamp.error = errno;
    } else {
      stamp = {
          0, status.st_dev, status.st_ino, status.st_size, Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
    }
    stamps.push_back(stamp);
  }
  return stamps;
}

TlsContextSource::TlsContextSource(const YAML::Node& node, const std::string& config, const std::string& program,
                                   Tell tell)
    : node_(YAML::Clone(node)),
      config_(config),
      program_(program),
      files_(TlsServerFiles(node, config)),
      tell_(std::move(tell)) {}

std::shared_ptr<TlsContextSource> TlsContextSource::Read(const YAML::Node& node, const std::string& config,
                                                         const std::string& program, Tell tell,
                                                         std::vector<std::string>* problems) {
  // The constructor is private, out of std::make_shared's reach.
  std::shared_ptr<TlsContextSource> source(new TlsContextSource(node, config, program, std::move(tell)));
  MutexLock lock(&source->mutex_);
  // Stamped before reading: files renewed in between are read again at the first connection.
  source->stamps_ = StampsOf(source->files_);
  source->context_ = ReadTlsServerConfig(source->node_, config, program, problems);
  if (!source->context_) return nullptr;
  return source;
}

std::shared_ptr<boost::asio::ssl::context> TlsContextSource::Current() {
  std::string told;
  std::shared_ptr<boost::asio::ssl::context> current;
  {
    MutexLock lock(&mutex_);
    if (!files_.empty()) {
      std::vector<Stamp> stamps = StampsOf(files_);
      if (!(stamps == stamps_)) {
        // Stored before the outcome is known, so files that were refused are not read again at
        // every connection but only once they change again.
        stamps_ = std::move(stamps);
        std::vector<std::string> problems;
        if (std::shared_ptr<boost::asio::ssl::context> renewed =
                ReadTlsServerConfig(node_, config_, program_, &problems)) {
          context_ = std::move(renewed);
          // Told only after a refusal; a renewal that works at the first try is silent.
          if (refused_) told = "tls_server_config: serving the renewed certificate";
          refused_ = false;
        } else if (!refused_) {
          // Once until a good pair comes: a renewal seen half done must not fill the log.
          refused_ = true;
          told = Joined(problems) + "; still serving the last good certificate and key";
        }
      }
    }
    current = context_;
  }
  // Called after the lock is released, so a slow `tell_` does not hold up other threads in
  // Current.
  if (!told.empty()) tell_("web configuration " + config_ + ": " + told);
  return current;
}

}  // namespace qiraoid
