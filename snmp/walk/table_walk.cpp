/*
 * Walks one SNMP table with GETBULK requests, starting at its root OID and asking on from the last
 * name taken. Run loops: it sends a request, lets ChooseShape decide whether the same position is
 * asked again or the outcome is taken, and passes a taken outcome to Take. Take turns it into a
 * stored batch of columns, a reason to go on, or the walk's result. The position, the highest
 * column seen and whether anything was stored live in the object and are reset by Run, so one walk
 * at a time may use it.
 */
#include "snmp/walk/table_walk.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "snmp/walk/column_value.h"
#include "snmp/walk/shape_choice.h"

namespace qiraoid {

namespace {

// What a walk holds while it holds no answer.
AgentExchange::Result NoAnswer() { return {AgentExchange::Outcome::kStopped, nullptr}; }

// The names RFC 3416 gives the error statuses.
std::string ErrorStatusName(long status) {
  // Indexed by the status itself, so the order is fixed: 5 must land on genErr.
  static const char* const kNames[] = {"noError",
                                       "tooBig",
                                       "noSuchName",
                                       "badValue",
                                       "readOnly",
                                       "genErr",
                                       "noAccess",
                                       "wrongType",
                                       "wrongLength",
                                       "wrongEncoding",
                                       "wrongValue",
                                       "noCreation",
                                       "inconsistentValue",
                                       "resourceUnavailable",
                                       "commitFailed",
                                       "undoFailed",
                                       "authorizationError",
                                       "notWritable",
                                       "inconsistentName"};
  return status >= 0 && status < static_cast<long>(std::size(kNames)) ? kNames[status] : "unknown";
}

std::string OidText(const oid* name, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += (i ? "." : "") + std::to_string(name[i]);
  return text;
}

}  // namespace

TableWalk::TableWalk(const oid* root, size_t root_length, oid last_column)
    : root_length_(std::min<size_t>(root_length, MAX_OID_LEN)), last_table_column_(last_column) {
  std::copy(root, root + root_length_, root_);
}

// A position is left only through Take. While ChooseShape says kAsk the loop repeats the same OID,
// so shrinking or probing neither skips nor repeats rows.
TableWalk::Result TableWalk::Run(RequestShape shape, AgentExchange& exchange, WalkSink& sink, long known_size) {
  MoveTo(root_, root_length_);
  last_column_ = 0;
  stored_ = false;
  ShapeSeen seen = ShapeSeen::AtStart(shape, known_size);
  RequestShape ask = shape;
  AgentExchange::Result held = NoAnswer();
  for (;;) {
    AgentExchange::Result outcome = exchange.GetBulk(position_, position_length_, ask);
    const ShapeStep step = ChooseShape(seen, Hear(outcome));
    seen = step.seen;
    if (step.shrank) sink.ShrankBulk(step.shrank->first, step.shrank->second);
    if (step.fell_back != nullptr) sink.FellBackFromBulk(step.fell_back);
    if (step.next == ShapeStep::Next::kAsk) {
      // Kept because the next probe may settle nothing for the walk; kTakeHeld then takes this
      // answer instead of asking for it again.
      if (step.hold) held = std::move(outcome);
      ask = step.ask;
      continue;
    }
    // The last request may have been a probe in another shape; the walk goes on in the shape
    // chosen for it.
    ask = seen.shape;
    // A held answer is taken once: what is left in its place is no answer.
    std::optional<Result> end =
        Take(step.next == ShapeStep::Next::kTakeHeld ? std::exchange(held, NoAnswer()) : std::move(outcome), sink);
    if (end) return std::move(*end);
  }
}

// Returns nothing while the walk must go on, and a result once it has ended.
std::optional<TableWalk::Result> TableWalk::Take(AgentExchange::Result outcome, WalkSink& sink) {
  switch (outcome.outcome) {
    case AgentExchange::Outcome::kStopped: return Result{End::kStopped, {}, last_column_};
    case AgentExchange::Outcome::kFailed:
    case AgentExchange::Outcome::kRefused: return Fault(std::move(outcome.failure));
    case AgentExchange::Outcome::kTimedOut:
    case AgentExchange::Outcome::kUndecodable: return std::nullopt;  // the same position, asked again
    case AgentExchange::Outcome::kAnswered: break;
  }
  const netsnmp_pdu& answer = *outcome.response;
  if (answer.errstat != SNMP_ERR_NOERROR) return Fault(ErrorStatusFault(answer));
  if (answer.variables == nullptr) {
    return Fault("an answer without bindings after OID " + OidText(position_, position_length_));
  }
  std::string fault;
  const Step step = TakeAnswer(answer, &fault);
  // Stored before the fault is looked at: the columns read ahead of a bad binding still reach the
  // sink.
  if (!columns_.empty()) sink.Store(columns_);
  stored_ = stored_ || !columns_.empty();
  if (step == Step::kFault) return Fault(std::move(fault));
  // Complete with nothing stored in the whole run, not just in this answer, means that no usable
  // column was found under the root.
  if (step == Step::kComplete && !stored_) {
    return Fault("the agent has no table at OID " + OidText(root_, root_length_));
  }
  if (step == Step::kComplete) return Result{End::kComplete, {}, last_column_};
  return std::nullopt;
}

// "error status 5 (genErr) at OID X": X names the binding the error index points at, or the
// position asked for when the index points at none.
std::string TableWalk::ErrorStatusFault(const netsnmp_pdu& answer) const {
  // The error index counts from 1: index 2 steps once, to the second binding. Index 0 takes no
  // step and must not pass for the first, and an index past the end leaves null; both fall back to
  // the position.
  const netsnmp_variable_list* named = answer.variables;
  for (long i = 1; named != nullptr && i < answer.errindex; ++i) named = named->next_variable;
  const bool indexed = answer.errindex >= 1 && named != nullptr;
  return "error status " + std::to_string(answer.errstat) + " (" + ErrorStatusName(answer.errstat) + ") at OID " +
         (indexed ? OidText(named->name, named->name_length) : OidText(position_, position_length_));
}

TableWalk::Step TableWalk::TakeAnswer(const netsnmp_pdu& answer, std::string* fault) {
  columns_.clear();
  // Each binding must follow the one before, the first the position asked after; the position
  // moves once, to the last binding taken.
  const oid* after = position_;
  size_t after_length = position_length_;
  const Step step = TakeBindings(answer, &after, &after_length, fault);
  // The name still points into the answer, so it is copied before the answer is freed. With
  // nothing taken it is position_ itself, which must not be copied onto itself.
  if (after != position_) MoveTo(after, after_length);
  return step;
}

TableWalk::Step TableWalk::TakeBindings(const netsnmp_pdu& answer, const oid** after, size_t* after_length,
                                        std::string* fault) {
  Step step = Step::kGoOn;
  bool moved = false;
  for (const netsnmp_variable_list* variable = answer.variables; variable != nullptr;
       variable = variable->next_variable) {
    // Exceptions carry no value; endOfMibView repeats the requested OID and ends the view.
    if (variable->type == SNMP_ENDOFMIBVIEW) step = Step::kComplete;
    if (variable->type == SNMP_ENDOFMIBVIEW || variable->type == SNMP_NOSUCHOBJECT ||
        variable->type == SNMP_NOSUCHINSTANCE) {
      continue;
    }
    const size_t name_length = std::min<size_t>(variable->name_length, MAX_OID_LEN);
    if (!std::lexicographical_compare(*after, *after + *after_length, variable->name, variable->name + name_length)) {
      *fault = "OID " + OidText(variable->name, variable->name_length) + " does not follow OID " +
               OidText(*after, *after_length);
      return Step::kFault;
    }
    *after = variable->name;
    *after_length = name_length;
    // Set for columns that are not stored as well: what counts is that the next request starts
    // further on.
    moved = true;
    // Names rise, so nothing after this one can be under the root again; the remaining bindings
    // are still checked for order.
    if (!InRoot(*variable)) {
      step = Step::kComplete;
      continue;
    }
    if (variable->name_length == root_length_) continue;  // the root itself has no column
    // The first number after the root is the column: under root 1.3.6.1.2.1, the name
    // 1.3.6.1.2.1.4.7 is column 4. The rest, here 7, is not passed on.
    const oid column = variable->name[root_length_];
    if (column >= 1 && column <= last_table_column_) {
      columns_.emplace_back(column, ColumnValue(*variable));
      last_column_ = std::max(last_column_, column);
    }
  }
  // Only exceptions, and none that ends the view: asking again would get the same answer forever.
  if (step == Step::kGoOn && !moved) {
    *fault = "an answer of exceptions only after OID " + OidText(*after, *after_length);
    return Step::kFault;
  }
  return step;
}

bool TableWalk::InRoot(const netsnmp_variable_list& variable) const {
  // The length is tested first so that a name shorter than the root is not read past its end.
  return variable.name_length >= root_length_ && std::equal(root_, root_ + root_length_, variable.name);
}

void TableWalk::MoveTo(const oid* name, size_t name_length) {
  position_length_ = std::min<size_t>(name_length, MAX_OID_LEN);
  std::copy(name, name + position_length_, position_);
}

}  // namespace qiraoid
