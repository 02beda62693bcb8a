#include "snmp/walk/shape_choice.h"

namespace qiraoid {

namespace {

using Next = ShapeStep::Next;
using Probe = ShapeSeen::Probe;

const char* const kSilentToBulk =
    "no answer to the bulk shape within the time-out and its retries, twice, while one binding at the same position "
    "is answered";
const char* const kGenErrToBulk = "the agent answered genErr to the bulk shape, and one binding at the same position";
const char* const kTooBigAtOne = "the agent answered tooBig to one repetition";

ShapeStep Ask(ShapeSeen seen, RequestShape shape, Probe probe = Probe::kNone) {
  seen.probe = probe;
  return {seen, Next::kAsk, shape, false, std::nullopt, nullptr};
}

ShapeStep Take(ShapeSeen seen, Next next = Next::kTake) {
  seen.probe = Probe::kNone;
  return {seen, next, seen.shape, false, std::nullopt, nullptr};
}

ShapeStep FallBack(ShapeStep step, const char* cause) {
  step.seen.shape = kOneBindingShape;
  if (step.next == Next::kAsk) step.ask = kOneBindingShape;
  step.fell_back = cause;
  return step;
}

// Silence cured by one binding, twice: half the size, or one binding per request below one repetition.
ShapeStep Smaller(ShapeStep step, const char* cause) {
  const long repetitions = step.seen.shape.repetitions;
  if (repetitions <= 1) return FallBack(step, cause);
  step.seen.shape = BulkShape(repetitions / 2);
  step.shrank = std::make_pair(repetitions, repetitions / 2);
  return step;
}

// The walk's own request, in its shape.
ShapeStep AfterRequest(ShapeSeen seen, Heard heard) {
  const RequestShape shape = seen.shape;
  if (!shape.is_bulk()) {
    if (heard == Heard::kAnswered) seen.silent_to_bulk = false;
    return Take(seen);
  }
  if (heard == Heard::kTooBig) {
    if (shape.repetitions <= 1) return FallBack(Ask(seen, shape), kTooBigAtOne);
    seen.shape = BulkShape(shape.repetitions / 2);
    return Ask(seen, seen.shape);  // the same position, in the smaller shape
  }
  if (heard == Heard::kSilence && seen.known_size > 0 && seen.known_size < shape.repetitions) {
    seen.shape = BulkShape(seen.known_size);
    ShapeStep step = Ask(seen, seen.shape);  // the same position, at the size the path answers
    step.shrank = std::make_pair(shape.repetitions, seen.known_size);
    return step;
  }
  if (heard == Heard::kSilence || heard == Heard::kGenErr) {
    // Why may be refusal: one binding at the same position, right after, tells. Silent too, the
    // agent is away.
    seen.probing_silence = heard == Heard::kSilence;
    return Ask(seen, kOneBindingShape, Probe::kOneBinding);
  }
  if (heard == Heard::kAnswered) {
    seen.silent_to_bulk = false;
    seen.bulk_answered = true;
  }
  return Take(seen);
}

// One binding right after a bulk request was silent or answered genErr; unanswered, it decides
// nothing.
ShapeStep AfterOneBinding(ShapeSeen seen, Heard heard) {
  if (heard != Heard::kAnswered) return Take(seen);
  if (!seen.probing_silence) {
    seen.silent_to_bulk = false;
    return FallBack(Take(seen), kGenErrToBulk);
  }
  if (!seen.silent_to_bulk) {
    seen.silent_to_bulk = true;
    return Take(seen);
  }
  seen.silent_to_bulk = false;  // a smaller size starts its own count
  // Twice before any bulk answer: an agent that ignores the bulk shape and a path that loses large
  // answers look alike. The smallest bulk request at the same position tells them apart at the cost
  // of one more silence at most, where halving down to one repetition would cost two at every size.
  if (!seen.bulk_answered && seen.shape.repetitions > 1) {
    ShapeStep step = Ask(seen, BulkShape(1), Probe::kOneRepetition);
    step.hold = true;
    return step;
  }
  return Smaller(Take(seen), kSilentToBulk);
}

// One repetition after the silences above. Answered, its answer stands for the one binding's and
// the size is halved; silent or refused (genErr, tooBig), the shape is given up; anything else
// decides nothing this time.
ShapeStep AfterOneRepetition(ShapeSeen seen, Heard heard) {
  switch (heard) {
    case Heard::kAnswered: seen.bulk_answered = true; return Smaller(Take(seen), kSilentToBulk);
    case Heard::kStopped: return Take(seen);
    case Heard::kTooBig: return FallBack(Take(seen, Next::kTakeHeld), kTooBigAtOne);
    case Heard::kSilence: return FallBack(Take(seen, Next::kTakeHeld), kSilentToBulk);
    case Heard::kGenErr: return FallBack(Take(seen, Next::kTakeHeld), kGenErrToBulk);
    case Heard::kOther: break;
  }
  return Take(seen, Next::kTakeHeld);
}

}  // namespace

Heard Hear(const AgentExchange::Result& outcome) {
  switch (outcome.outcome) {
    case AgentExchange::Outcome::kAnswered:
      if (outcome.response->errstat == SNMP_ERR_NOERROR) return Heard::kAnswered;
      if (outcome.response->errstat == SNMP_ERR_TOOBIG) return Heard::kTooBig;
      if (outcome.response->errstat == SNMP_ERR_GENERR) return Heard::kGenErr;
      return Heard::kOther;
    case AgentExchange::Outcome::kTimedOut: return Heard::kSilence;
    case AgentExchange::Outcome::kStopped: return Heard::kStopped;
    case AgentExchange::Outcome::kUndecodable:
    case AgentExchange::Outcome::kFailed:
    case AgentExchange::Outcome::kRefused: break;
  }
  return Heard::kOther;
}

ShapeStep ChooseShape(const ShapeSeen& seen, Heard heard) {
  switch (seen.probe) {
    case Probe::kOneBinding: return AfterOneBinding(seen, heard);
    case Probe::kOneRepetition: return AfterOneRepetition(seen, heard);
    case Probe::kNone: break;
  }
  return AfterRequest(seen, heard);
}

}  // namespace qiraoid
