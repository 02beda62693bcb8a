// Each alarm signal's English description, for people who do not read its Chinese name: read from
// the name's parts (the feed, what is measured or watched, what is wrong with it) by one table of
// parts. The host is handed the names, never these; the plug-in does not link them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiraoid {

// A part of a name and its English words. In both, '#' stands for a run of digits and '@' for one
// capital letter, given back in the order they came; a part without words is read and left out.
struct SignalNamePart {
  const char* name;
  const char* english;
};

// The table, in the order a reader of the names would look them up.
const std::vector<SignalNamePart>& SignalNameParts();

// The name read part by part, the longest part that fits first: "第一路U1上上限" gives "Input 1
// phase voltage U1 above upper-upper limit". Nothing when a part of it is not in the table.
std::optional<std::string> DescribeSignalName(std::string_view name);

// Signal `number`'s description (1-312), read once per process; "" for any other number.
const std::string& SignalDescription(unsigned short number);
// The description of a signal reported with that number and name: "" unless the table names that
// number so, as a plug-in of other signals would not.
const std::string& SignalDescription(unsigned short number, std::string_view name);

}  // namespace qiraoid
