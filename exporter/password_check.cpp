#include "exporter/password_check.h"

#include <utility>

#include <openssl/evp.h>

namespace qiraoid {

PasswordCheck::PasswordCheck(BasicAuthUsers users) : users_(std::make_shared<const BasicAuthUsers>(std::move(users))) {}

void PasswordCheck::SetUsers(BasicAuthUsers users) {
  auto replaced = std::make_shared<const BasicAuthUsers>(std::move(users));
  MutexLock guard(&mutex_);
  users_ = std::move(replaced);
}

PasswordCheck::~PasswordCheck() {
  std::thread thread;
  {
    MutexLock guard(&mutex_);
    stopping_ = true;
    thread = std::move(thread_);
  }
  changed_.NotifyAll();
  if (thread.joinable()) thread.join();
}

std::optional<PasswordCheck::Verdict> PasswordCheck::Check(std::string_view authorization, Done done) {
  Users users;
  {
    MutexLock guard(&mutex_);
    users = users_;
  }
  if (users->empty()) return Verdict::kAllowed;
  std::optional<BasicCredentials> credentials = BasicCredentialsOf(authorization);
  if (!credentials) return Verdict::kRefused;
  // The stored hash is part of the digest: a user given a new hash is checked again.
  const Digest digest = DigestOf(*users, *credentials);
  {
    MutexLock guard(&mutex_);
    if (remembered_.count(digest) != 0) return Verdict::kAllowed;
    if (waiting_.size() >= kWaiting) return Verdict::kBusy;
    waiting_.push_back({std::move(users), std::move(*credentials), digest, std::move(done)});
    // Started by the first check rather than with the server: it takes the signal mask of the
    // thread that asks, which a program sets before it serves.
    if (!thread_.joinable()) thread_ = std::thread([this] { CheckInTurn(); });
  }
  changed_.NotifyAll();
  return std::nullopt;
}

std::size_t PasswordCheck::TEST_Checks() const {
  MutexLock guard(&mutex_);
  return checks_;
}

// SHA-256 of user, stored hash (none for an unknown user) and password, each ended by a NUL that
// none of them holds: two different triples never share their bytes.
PasswordCheck::Digest PasswordCheck::DigestOf(const BasicAuthUsers& users, const BasicCredentials& credentials) {
  const auto user = users.find(credentials.user);
  std::string text = credentials.user;
  text += '\0';
  text += user == users.end() ? "" : user->second;
  text += '\0';
  text += credentials.password;
  Digest digest{};
  EVP_Digest(text.data(), text.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
  OPENSSL_cleanse(text.data(), text.size());
  return digest;
}

void PasswordCheck::CheckInTurn() {
  while (std::optional<Waiting> next = NextWaiting()) {
    // Another check of the same credentials may have said yes while this one waited.
    const bool allowed = Remembered(next->digest) || Matched(*next);
    OPENSSL_cleanse(next->credentials.password.data(), next->credentials.password.size());
    next->done(allowed ? Verdict::kAllowed : Verdict::kRefused);
  }
}

std::optional<PasswordCheck::Waiting> PasswordCheck::NextWaiting() {
  MutexLock guard(&mutex_);
  while (!stopping_ && waiting_.empty()) changed_.Wait(mutex_);
  if (stopping_) return std::nullopt;
  Waiting next = std::move(waiting_.front());
  waiting_.pop_front();
  return next;
}

bool PasswordCheck::Remembered(const Digest& digest) const {
  MutexLock guard(&mutex_);
  return remembered_.count(digest) != 0;
}

bool PasswordCheck::Matched(const Waiting& waiting) {
  const bool matched = PasswordMatches(*waiting.users, waiting.credentials);
  MutexLock guard(&mutex_);
  ++checks_;
  if (matched) {
    if (remembered_.size() >= kRemembered) remembered_.clear();
    remembered_.insert(waiting.digest);
  }
  return matched;
}

}  // namespace qiraoid
