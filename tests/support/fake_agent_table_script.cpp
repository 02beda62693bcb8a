/*
 * Plays an agent's table from memory. TableScript builds a sorted map of full names once and moves
 * it into the script it returns, so the arguments need not outlive the call. For each request the
 * script looks up successors in that map and keeps nothing for the next request, so a walk
 * continues only from the names the client sends.
 */
#include "tests/support/fake_agent_table_script.h"

#include <algorithm>
#include <utility>

#include "tests/support/fake_agent_ber.h"

namespace ber = fake_agent_ber;

FakeScript TableScript(const std::vector<uint32_t>& root, const std::map<uint32_t, std::string>& columns,
                       FakeBinding after_last) {
  // Vectors compare element by element with a prefix first, which is OID order, so the map's order
  // is the walk's order.
  std::map<std::vector<uint32_t>, std::string> objects;
  for (const auto& [column, text] : columns) {
    std::vector<uint32_t> name = root;
    name.push_back(column);
    objects.emplace(std::move(name), text);
  }
  // The binding that follows `name`: its lexicographic successor, or the end.
  auto next = [objects = std::move(objects), after_last = std::move(after_last)](const std::vector<uint32_t>& name,
                                                                                 bool* ended) {
    // The search is strictly greater, so the name need not exist: the root itself leads to its
    // first column.
    const auto it = objects.upper_bound(name);
    *ended = it == objects.end();
    if (!*ended) return FakeBinding::Text(it->first, it->second);
    FakeBinding end = after_last;
    if (end.name.empty()) end.name = name;
    return end;
  };

  return [next = std::move(next)](const FakeRequest& request) -> std::optional<FakeAnswer> {
    const auto count = static_cast<int64_t>(request.names.size());
    int64_t non_repeaters;
    int64_t repetitions;
    if (request.pdu_type == ber::kGetNextRequest) {
      non_repeaters = count;
      repetitions = 0;
    } else if (request.pdu_type == ber::kGetBulkRequest) {
      // The clamp keeps the indexing and the iterator arithmetic below within the request's names.
      non_repeaters = std::clamp<int64_t>(request.non_repeaters, 0, count);
      repetitions = std::max<int64_t>(request.max_repetitions, 0);
    } else {
      return std::nullopt;
    }

    FakeAnswer answer;
    bool ended = false;
    for (int64_t i = 0; i < non_repeaters; ++i) answer.bindings.push_back(next(request.names[i], &ended));

    // Each repeater walks on from its own last answer, interleaved per repetition.
    std::vector<std::vector<uint32_t>> cursors(request.names.begin() + non_repeaters, request.names.end());
    std::vector<bool> done(cursors.size(), false);
    for (int64_t r = 0; r < repetitions && !cursors.empty(); ++r) {
      if (std::all_of(done.begin(), done.end(), [](bool d) { return d; })) break;
      for (size_t i = 0; i < cursors.size(); ++i) {
        FakeBinding b = next(cursors[i], &ended);
        if (ended) {
          // The cursor stays on the last column, so later repetitions end again under the same
          // name.
          done[i] = true;
        } else {
          cursors[i] = b.name;
        }
        answer.bindings.push_back(std::move(b));
      }
    }
    return answer;
  };
}
