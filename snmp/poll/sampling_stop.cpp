#include "snmp/poll/sampling_stop.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace qiraoid {

namespace {

// A stop descriptor is only polled, never put in a descriptor set, so any number serves it. It
// moves to FD_SETSIZE or above where the limit allows, leaving the numbers a plain select() set can
// hold to descriptors that may need them, the host's or another plug-in's. The sessions' sockets
// do not need them: the library's large descriptor sets grow to hold a socket numbered FD_SETSIZE
// or more, as the sockets of a process with many devices are.
int AboveTheSelectLimit(int fd) {
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, FD_SETSIZE);
  if (high < 0) return fd;
  close(fd);
  return high;
}

}  // namespace

SamplingStop::SamplingStop() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  fd_ = AboveTheSelectLimit(fd_);
}

SamplingStop::~SamplingStop() { close(fd_); }

void SamplingStop::Raise() {
  {
    MutexLock guard(&mutex_);
    raised_.store(true);
  }
  wake_.NotifyAll();
  const uint64_t one = 1;
  // The counter only grows; a full counter is readable already, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void SamplingStop::Nudge() {
  {
    MutexLock guard(&mutex_);
    nudged_ = true;
  }
  wake_.NotifyAll();
}

bool SamplingStop::TakeNudge() {
  MutexLock guard(&mutex_);
  return std::exchange(nudged_, false);
}

bool SamplingStop::WaitFor(std::chrono::milliseconds pause) {
  MutexLock guard(&mutex_);
  wake_.WaitFor(mutex_, pause, [this]() REQUIRES(mutex_) { return raised_.load() || nudged_; });
  if (raised_.load()) return true;
  nudged_ = false;
  return false;
}

}  // namespace qiraoid
