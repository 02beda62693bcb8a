// A word of the command line that is no option of its command, told with the option it is
// probably a slip for, as mistyped keys are.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace qiraoid {

// "--metric is not an option of run; did you mean --metrics?" for the first word from `first` on
// that looks like a long option (before a lone "--") and that `command` does not know; "" when
// there is none. A word's "=value" is not part of its name.
std::string UnknownOptionProblem(const CLI::App& command, int first, int argc, const char* const* argv);

}  // namespace qiraoid
