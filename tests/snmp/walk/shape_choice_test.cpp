// The walk's choice of request shape, one outcome at a time, from the state a pass may be in:
// what is asked next at the same position, what the walk takes, and when the shape shrinks or is
// given up.
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "snmp/walk/shape_choice.h"

namespace qiraoid {
namespace {

using Next = ShapeStep::Next;
using Probe = ShapeSeen::Probe;

// Repetitions as the rows write them: 0 for one binding per request.
long Repetitions(RequestShape shape) { return shape.is_bulk() ? shape.repetitions : 0; }
RequestShape Shape(long repetitions) { return repetitions == 0 ? kOneBindingShape : BulkShape(repetitions); }

// The walk's own request in `repetitions`, with what the pass has seen.
ShapeSeen Asking(long repetitions, long known_size = 0) { return ShapeSeen::AtStart(Shape(repetitions), known_size); }
ShapeSeen BulkAnswered(ShapeSeen seen) {
  seen.bulk_answered = true;
  return seen;
}
ShapeSeen SilentOnce(ShapeSeen seen) {
  seen.silent_to_bulk = true;
  return seen;
}
// The one binding asked after a bulk request that heard `bulk` (silence or genErr).
ShapeSeen CheckingOneBinding(ShapeSeen seen, Heard bulk) {
  seen.probe = Probe::kOneBinding;
  seen.probing_silence = bulk == Heard::kSilence;
  return seen;
}
// The one repetition asked after bulk requests at 8 were silent twice, one binding answered each time.
ShapeSeen CheckingOneRepetition() {
  ShapeSeen seen = CheckingOneBinding(Asking(8), Heard::kSilence);
  seen.probe = Probe::kOneRepetition;
  return seen;
}

struct Expected {
  Next next;
  long ask;  // kAsk: the next request's repetitions
  long shape;  // the walk's from now on
  std::optional<std::pair<long, long>> shrank;
  std::string fell_back;  // a word of the reason, empty for none
  bool silent_to_bulk;
  bool bulk_answered;
};

TEST(ShapeChoice, EachOutcomeFromEachStateOfThePass) {
  const std::pair<long, long> k8To4{8, 4};
  const struct {
    const char* what;
    ShapeSeen seen;
    Heard heard;
    Expected expected;
  } rows[] = {
      // The walk's own request.
      {"one binding answered", SilentOnce(Asking(0)), Heard::kAnswered, {Next::kTake, 0, 0, {}, "", false, false}},
      {"one binding: tooBig is an error status like another",
       Asking(0),
       Heard::kTooBig,
       {Next::kTake, 0, 0, {}, "", false, false}},
      {"one binding silent: asked again as it was",
       Asking(0),
       Heard::kSilence,
       {Next::kTake, 0, 0, {}, "", false, false}},
      {"bulk answered", SilentOnce(Asking(8)), Heard::kAnswered, {Next::kTake, 8, 8, {}, "", false, true}},
      {"bulk tooBig: half at the same position", Asking(5), Heard::kTooBig, {Next::kAsk, 2, 2, {}, "", false, false}},
      {"tooBig to one repetition: given up", Asking(1), Heard::kTooBig, {Next::kAsk, 0, 0, {}, "tooBig", false, false}},
      {"a tried size silent: back to the known one",
       Asking(50, 25),
       Heard::kSilence,
       {Next::kAsk, 25, 25, std::make_pair(50L, 25L), "", false, true}},
      {"the known size silent: one binding tells why",
       Asking(25, 25),
       Heard::kSilence,
       {Next::kAsk, 0, 25, {}, "", false, true}},
      {"bulk silent: one binding tells why", Asking(8), Heard::kSilence, {Next::kAsk, 0, 8, {}, "", false, false}},
      {"bulk genErr: one binding tells why", Asking(8), Heard::kGenErr, {Next::kAsk, 0, 8, {}, "", false, false}},
      {"bulk undecodable or failed: the walk's to take",
       SilentOnce(Asking(8)),
       Heard::kOther,
       {Next::kTake, 8, 8, {}, "", true, false}},
      {"bulk stopped", Asking(8), Heard::kStopped, {Next::kTake, 8, 8, {}, "", false, false}},
      // One binding after a bulk request failed.
      {"after genErr, answered: the agent refuses the bulk shape",
       CheckingOneBinding(Asking(8), Heard::kGenErr),
       Heard::kAnswered,
       {Next::kTake, 0, 0, {}, "genErr", false, false}},
      {"after genErr, silent too: nothing decided",
       CheckingOneBinding(Asking(8), Heard::kGenErr),
       Heard::kSilence,
       {Next::kTake, 8, 8, {}, "", false, false}},
      {"after the first silence, answered: counted",
       CheckingOneBinding(Asking(8), Heard::kSilence),
       Heard::kAnswered,
       {Next::kTake, 8, 8, {}, "", true, false}},
      {"after a silence, silent too: the agent is away",
       CheckingOneBinding(SilentOnce(Asking(8)), Heard::kSilence),
       Heard::kSilence,
       {Next::kTake, 8, 8, {}, "", true, false}},
      {"after the second silence, a bulk answer before: halved",
       CheckingOneBinding(SilentOnce(BulkAnswered(Asking(8))), Heard::kSilence),
       Heard::kAnswered,
       {Next::kTake, 4, 4, k8To4, "", false, true}},
      {"after the second silence, no bulk answer: one repetition tells size from shape",
       CheckingOneBinding(SilentOnce(Asking(8)), Heard::kSilence),
       Heard::kAnswered,
       {Next::kAsk, 1, 8, {}, "", false, false}},
      {"after the second silence at one repetition: given up",
       CheckingOneBinding(SilentOnce(Asking(1)), Heard::kSilence),
       Heard::kAnswered,
       {Next::kTake, 0, 0, {}, "no answer", false, false}},
      {"after the second silence at one repetition, a bulk answer before: given up",
       CheckingOneBinding(SilentOnce(BulkAnswered(Asking(1))), Heard::kSilence),
       Heard::kAnswered,
       {Next::kTake, 0, 0, {}, "no answer", false, true}},
      // One repetition after the second silence.
      {"one repetition answered: a path that limits the size",
       CheckingOneRepetition(),
       Heard::kAnswered,
       {Next::kTake, 4, 4, k8To4, "", false, true}},
      {"one repetition silent: an agent that ignores the bulk shape",
       CheckingOneRepetition(),
       Heard::kSilence,
       {Next::kTakeHeld, 0, 0, {}, "no answer", false, false}},
      {"one repetition genErr",
       CheckingOneRepetition(),
       Heard::kGenErr,
       {Next::kTakeHeld, 0, 0, {}, "genErr", false, false}},
      {"one repetition tooBig",
       CheckingOneRepetition(),
       Heard::kTooBig,
       {Next::kTakeHeld, 0, 0, {}, "tooBig", false, false}},
      {"one repetition failed: nothing decided",
       CheckingOneRepetition(),
       Heard::kOther,
       {Next::kTakeHeld, 8, 8, {}, "", false, false}},
      {"one repetition stopped: the stop is the walk's",
       CheckingOneRepetition(),
       Heard::kStopped,
       {Next::kTake, 8, 8, {}, "", false, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Expected& expected = row.expected;
    const ShapeStep step = ChooseShape(row.seen, row.heard);
    EXPECT_EQ(step.next, expected.next);
    if (step.next == Next::kAsk) {
      EXPECT_EQ(Repetitions(step.ask), expected.ask);
      EXPECT_EQ(step.hold, expected.ask == 1 && row.seen.probe == Probe::kOneBinding)
          << "only the one binding's answer waits for the one repetition's";
    } else {
      EXPECT_EQ(step.seen.probe, Probe::kNone) << "the next request is the walk's own";
    }
    EXPECT_EQ(Repetitions(step.seen.shape), expected.shape);
    EXPECT_EQ(step.shrank, expected.shrank);
    if (expected.fell_back.empty()) {
      EXPECT_EQ(step.fell_back, nullptr);
    } else {
      ASSERT_NE(step.fell_back, nullptr);
      EXPECT_NE(std::string(step.fell_back).find(expected.fell_back), std::string::npos) << step.fell_back;
    }
    EXPECT_EQ(step.seen.silent_to_bulk, expected.silent_to_bulk);
    EXPECT_EQ(step.seen.bulk_answered, expected.bulk_answered);
  }
}

}  // namespace
}  // namespace qiraoid
