// Basic authentication for one server, at a bounded cost: a right password is remembered once
// checked (as a SHA-256 digest of user, stored hash and password, never the password itself), so
// a scraper pays one bcrypt per process; every other check waits its turn on a thread of its own,
// one at a time and at most kWaiting of them, so that a flood of wrong passwords holds up no
// request whose answer is already known and uses one core at most.
// Threads: Check from any thread; `done` is called on the checking thread, which the first check
// that needs one starts.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "exporter/basic_auth.h"
#include "threads/mutex.h"

namespace qiraoid {

class PasswordCheck {
 public:
  enum class Verdict { kAllowed, kRefused, kBusy };  // busy: too many checks wait already
  using Done = std::function<void(Verdict)>;
  static constexpr std::size_t kWaiting = 16;
  static constexpr std::size_t kRemembered = 64;  // right passwords; forgotten all at once beyond

  explicit PasswordCheck(BasicAuthUsers users);
  // Checks asked from now on are of these users; remembered passwords of a changed hash no longer match.
  void SetUsers(BasicAuthUsers users) EXCLUDES(mutex_);
  // Checks still waiting are dropped without their `done`.
  ~PasswordCheck();
  PasswordCheck(const PasswordCheck&) = delete;
  PasswordCheck& operator=(const PasswordCheck&) = delete;

  // The verdict at once when no bcrypt is needed (no users, remembered, or no basic credentials);
  // otherwise none, and `done` hears it later.
  std::optional<Verdict> Check(std::string_view authorization, Done done) EXCLUDES(mutex_);

  // How many bcrypt checks have run.
  std::size_t TEST_Checks() const EXCLUDES(mutex_);

 private:
  using Digest = std::array<unsigned char, 32>;
  using Users = std::shared_ptr<const BasicAuthUsers>;
  struct Waiting {
    Users users;  // as they were when it was asked
    BasicCredentials credentials;
    Digest digest;
    Done done;
  };

  static Digest DigestOf(const BasicAuthUsers& users, const BasicCredentials& credentials);
  void CheckInTurn() EXCLUDES(mutex_);
  std::optional<Waiting> NextWaiting() EXCLUDES(mutex_);  // none once stopping
  bool Remembered(const Digest& digest) const EXCLUDES(mutex_);
  // One bcrypt, outside the lock; a match is remembered.
  bool Matched(const Waiting& waiting) EXCLUDES(mutex_);

  mutable Mutex mutex_;
  Users users_ GUARDED_BY(mutex_);
  CondVar changed_;
  std::set<Digest> remembered_ GUARDED_BY(mutex_);
  std::deque<Waiting> waiting_ GUARDED_BY(mutex_);
  std::size_t checks_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_ GUARDED_BY(mutex_);
};

}  // namespace qiraoid
