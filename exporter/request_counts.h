// What a server tells of its clients: the answers it gave, by route and status code, and the
// requests whose credentials a password check refused. Counted on the server's thread; read from
// any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "threads/mutex.h"

namespace qiraoid {

// The handler a request counts under when the server serves none of its path, or never read it.
inline constexpr char kOtherHandler[] = "other";

struct AnswerCount {
  std::string handler;  // the route's or the action's path ("/metrics"), or kOtherHandler
  int code = 0;
  std::uint64_t count = 0;
};

struct RequestFigures {
  std::vector<AnswerCount> answers;  // by handler, then code
  std::uint64_t failed_checks = 0;
};

class RequestCounts {
 public:
  void Answered(const std::string& handler, int code) EXCLUDES(mutex_);
  void FailedCheck() EXCLUDES(mutex_);
  RequestFigures Read() const EXCLUDES(mutex_);

 private:
  mutable Mutex mutex_;
  std::map<std::pair<std::string, int>, std::uint64_t> answers_ GUARDED_BY(mutex_);
  std::uint64_t failed_checks_ GUARDED_BY(mutex_) = 0;
};

}  // namespace qiraoid
