// A request's query string ("target=12&module=x") read as HTML forms write it: pairs parted by `&`,
// name and value by the first `=`, both percent-decoded with `+` as a space.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qiraoid {

// The text percent-decoded, `+` a space; nothing when a `%` is not followed by two hex digits.
std::optional<std::string> PercentDecoded(std::string_view text);

// The value of the first pair named `name` ("" for a bare `name` or `name=`), nothing when none is.
// A pair that does not decode is passed over, as Go's url.ParseQuery passes it over.
std::optional<std::string> QueryParameter(std::string_view query, std::string_view name);

// Every pair in the query's order, decoded likewise; empty pairs and pairs that do not decode passed over.
std::vector<std::pair<std::string, std::string>> QueryPairs(std::string_view query);

}  // namespace qiraoid
