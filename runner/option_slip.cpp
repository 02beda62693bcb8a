/*
 * Looks through the command line for the first long option the command does not know and words the
 * complaint, with the nearest known name when NearestKey finds one. It reads the raw words itself,
 * so it works after CLI11 has refused them.
 */
#include "runner/option_slip.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "spelling/nearest_key.h"

namespace qiraoid {

namespace {

// Without their leading "--", so that a slip is measured against the name alone.
std::vector<std::string> LongNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back(name);
  }
  return names;
}

}  // namespace

std::string UnknownOptionProblem(const CLI::App& command, int first, int argc, const char* const* argv) {
  const std::vector<std::string> known = LongNames(command);
  for (int index = first; index < argc; ++index) {
    const std::string word = argv[index];
    if (word == "--") break;
    if (word.size() < 3 || word.compare(0, 2, "--") != 0) continue;
    // For "--rounds=3" the sign is at 8, so 6 characters are taken: "rounds". Without a sign the
    // count is huge and substr stops at the word's end.
    const std::string name = word.substr(2, word.find('=') - 2);
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    const std::string where = command.get_parent() == nullptr ? "" : " of " + command.get_name();
    const std::optional<std::string> meant = NearestKey(name, known);
    return "--" + name + " is not an option" + where + (meant ? "; did you mean --" + *meant + "?" : "");
  }
  return "";
}

}  // namespace qiraoid
