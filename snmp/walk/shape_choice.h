// The walk's request shape within a pass, as a pure function of what the pass has seen: after each
// outcome at a position, the same position is asked again (in a smaller shape, or to tell why a bulk
// request failed), or the outcome is the walk's to take; and when the shape shrinks or is given up.
//
// In the bulk shape silence is not refusal. Silence through the whole budget where one binding
// asked at the same position right after is answered, twice with no bulk answer between, says the
// path loses answers that large: the repetitions are halved (a silence that the next bulk request
// cures is loss, not size). Before the first halving of a pass in which no bulk request was
// answered, one request of one repetition at the same position tells a path that limits the size
// (answered: halve) from an agent that ignores the bulk shape (silent or refused: give it up). A size
// larger than the one the path is known to answer goes back to that one at its first silence. The
// bulk shape is given up for the rest of the pass only when the agent shows that it refuses it:
// tooBig at one repetition (tooBig halves the repetitions first), genErr where one binding asked at
// the same position right after is answered, or the silences above at one repetition. An answer the
// library cannot decode never gives it up.
#pragma once

#include <optional>
#include <utility>

#include "snmp/exchange/agent_exchange.h"

namespace qiraoid {

// An outcome as the shape's choice sees it. kOther: another error status, or an outcome that is not
// an answer (failed, refused, undecodable).
enum class Heard { kAnswered, kTooBig, kGenErr, kSilence, kStopped, kOther };
Heard Hear(const AgentExchange::Result& outcome);

// What the pass has seen of the shape, kept by the walk from request to request.
struct ShapeSeen {
  // Which request the next outcome answers: the walk's own in `shape`, or one asked at the same
  // position right after a bulk request failed, to tell why.
  enum class Probe { kNone, kOneBinding, kOneRepetition };

  RequestShape shape;
  long known_size;  // a bulk size below `shape`'s that the path is known to answer, 0 for none
  // A bulk request was silent while one binding right after was answered, and no bulk request has
  // been answered since: once may be an agent that came back meanwhile, twice is refusal.
  bool silent_to_bulk;
  // A bulk request was answered in this pass (or the path is known to answer one): silence can only
  // be the size, and shrinking needs no request of one repetition first.
  bool bulk_answered;
  Probe probe;
  bool probing_silence;  // the probe follows a silent bulk request; otherwise a genErr

  static ShapeSeen AtStart(RequestShape shape, long known_size) {
    return {shape, known_size, false, known_size > 0, Probe::kNone, false};
  }
};

struct ShapeStep {
  enum class Next {
    kAsk,  // the same position again, in `ask`
    kTake,  // the walk takes this outcome, and asks on in `seen.shape`
    kTakeHeld,  // the walk takes the outcome it held instead of this one
  };
  ShapeSeen seen;  // with this outcome
  Next next;
  RequestShape ask;  // kAsk: the next request's shape
  bool hold;  // kAsk: this outcome is the walk's should the next one not replace it
  std::optional<std::pair<long, long>> shrank;  // the repetitions, from and to
  const char* fell_back;  // the bulk shape is given up, for this reason; null when not
};

ShapeStep ChooseShape(const ShapeSeen& seen, Heard heard);

}  // namespace qiraoid
