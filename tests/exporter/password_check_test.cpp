// The password check: a right password costs one bcrypt per process and is then told at once, a
// wrong one is checked each time, and a flood of wrong ones waits its turn, beyond the waiting
// room is told busy, and holds up no password already known.
#include "exporter/password_check.h"

#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/http_client.h"
#include "tests/support/web_guard_files.h"

namespace qiraoid {
namespace {

using Verdict = PasswordCheck::Verdict;

// A verdict and the way it came: at_once is true when Check returned it, false when the callback
// brought it.
struct Told {
  Verdict verdict;
  bool at_once;
};

// Asks, and waits for the verdict when it comes later.
Told Ask(PasswordCheck& check, const std::string& authorization) {
  // A std::promise cannot be copied, so the callback holds it through a shared pointer; that keeps
  // the callback copyable and the promise alive until the last holder lets go.
  auto later = std::make_shared<std::promise<Verdict>>();
  const std::optional<Verdict> now = check.Check(authorization, [later](Verdict told) { later->set_value(told); });
  if (now) return {*now, true};
  // Blocks until the callback sets the value, so a check whose callback is never called hangs the
  // test here.
  return {later->get_future().get(), false};
}

TEST(PasswordCheck, ARightPasswordIsCheckedOnceAndEveryOtherEachTime) {
  PasswordCheck check({{"alice", BcryptHash("right horse")}, {"bob", BcryptHash("staple")}});
  // The steps share one check and run in order, since the counts add up and a password allowed
  // earlier is told at once later: alice's right password takes the count from 1 to 2, and its
  // repeat leaves it at 2. An unknown user costs a check just as a wrong password does, 4 to 5.
  const struct {
    const char* what;
    std::string authorization;
    Verdict verdict;
    bool at_once;
    std::size_t checks;  // bcrypt checks made so far
  } steps[] = {
      {"another scheme", "Bearer abc", Verdict::kRefused, true, 0},
      {"a wrong password", BasicAuthorization("alice:right hors"), Verdict::kRefused, false, 1},
      {"the right password", BasicAuthorization("alice:right horse"), Verdict::kAllowed, false, 2},
      {"the right password again", BasicAuthorization("alice:right horse"), Verdict::kAllowed, true, 2},
      {"the wrong password again", BasicAuthorization("alice:right hors"), Verdict::kRefused, false, 3},
      {"another user's password", BasicAuthorization("bob:right horse"), Verdict::kRefused, false, 4},
      {"an unknown user", BasicAuthorization("carol:right horse"), Verdict::kRefused, false, 5},
      {"the other user", BasicAuthorization("bob:staple"), Verdict::kAllowed, false, 6},
      {"the first user still", BasicAuthorization("alice:right horse"), Verdict::kAllowed, true, 6},
  };
  for (const auto& step : steps) {
    const Told told = Ask(check, step.authorization);
    EXPECT_EQ(told.verdict, step.verdict) << step.what;
    EXPECT_EQ(told.at_once, step.at_once) << step.what;
    EXPECT_EQ(check.TEST_Checks(), step.checks) << step.what;
  }

  PasswordCheck open({});
  EXPECT_EQ(Ask(open, "").verdict, Verdict::kAllowed) << "no users, no authentication";
}

TEST(PasswordCheck, AFloodOfWrongPasswordsWaitsItsTurnAndHoldsUpNoKnownOne) {
  PasswordCheck check({{"alice", BcryptHash("right horse", 8)}});
  const std::string right = BasicAuthorization("alice:right horse");
  // Makes the password known before the flood; its one bcrypt is the 1 in the counts below.
  ASSERT_EQ(Ask(check, right).verdict, Verdict::kAllowed);

  std::vector<std::future<Verdict>> waiting;
  std::size_t busy = 0;
  for (int sent = 0; sent < 40; ++sent) {
    auto later = std::make_shared<std::promise<Verdict>>();
    std::future<Verdict> future = later->get_future();
    const std::optional<Verdict> now = check.Check(BasicAuthorization("alice:guess " + std::to_string(sent)),
                                                   [later](Verdict told) { later->set_value(told); });
    // No verdict yet means the guess was taken in, so its future is kept; a guess answered at once
    // must be told kBusy, not kRefused.
    if (!now) {
      waiting.push_back(std::move(future));
    } else {
      EXPECT_EQ(*now, Verdict::kBusy);
      ++busy;
    }
  }
  EXPECT_LE(waiting.size(), PasswordCheck::kWaiting + 1) << "one may be under way";
  EXPECT_GT(busy, 0u);

  const Told known = Ask(check, right);
  EXPECT_EQ(known.verdict, Verdict::kAllowed);
  EXPECT_TRUE(known.at_once);
  // A count of 1 + waiting.size() would mean that every guess taken in was already checked: with 5
  // waiting, 6 fails, while 5 or less shows that the known password overtook at least one.
  EXPECT_LT(check.TEST_Checks(), 1 + waiting.size()) << "the known password waited for the flood";

  for (std::future<Verdict>& verdict : waiting) EXPECT_EQ(verdict.get(), Verdict::kRefused);
  // Exact only now that get() has returned for each waiting guess; those told busy add nothing.
  EXPECT_EQ(check.TEST_Checks(), 1 + waiting.size()) << "one bcrypt per wrong password, none for the known one";
}

}  // namespace
}  // namespace qiraoid
