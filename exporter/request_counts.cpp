#include "exporter/request_counts.h"

namespace qiraoid {

void RequestCounts::Answered(const std::string& handler, int code) {
  MutexLock guard(&mutex_);
  ++answers_[{handler, code}];
}

void RequestCounts::FailedCheck() {
  MutexLock guard(&mutex_);
  ++failed_checks_;
}

RequestFigures RequestCounts::Read() const {
  RequestFigures figures;
  MutexLock guard(&mutex_);
  for (const auto& [key, count] : answers_) figures.answers.push_back({key.first, key.second, count});
  figures.failed_checks = failed_checks_;
  return figures;
}

}  // namespace qiraoid
