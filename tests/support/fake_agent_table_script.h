// TableScript: a FakeScript that plays an agent serving one table, for walks against the fake
// agent that need a table rather than one canned answer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fake_agent.h"

// A ready-made script: a table of columns 1..N below `root` (OCTET STRING texts) answered like an
// RFC 3416 agent answers GETBULK (successors of the requested OID, up to max_repetitions for the
// repeaters) and GETNEXT, ending with `after_last` after the last column (e.g. an OID outside the
// root, or an endOfMibView). An `after_last` with an empty name takes the name it answers for, as
// an agent's endOfMibView repeats the requested OID. The repetitions stop once every repeater has
// reached the end; a repeater that ends before the others repeats its ending binding. Other PDU
// types get no answer.
FakeScript TableScript(const std::vector<uint32_t>& root, const std::map<uint32_t, std::string>& columns,
                       FakeBinding after_last);
