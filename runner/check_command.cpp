// zrmhost check: every problem of a configuration as the runner and the device would meet it, of a
// column map as run and dump would, and of a web configuration as run would, with what that guard
// leaves open, one per line on standard output, without loading the plug-in or polling any agent.
#include <cstdio>
#include <string>
#include <vector>

#include "exporter/web_config.h"
#include "runner/commands.h"
#include "runner/run/column_map_problems.h"
#include "runner/run/config_problems.h"

namespace qiraoid {

namespace {

// Prints each problem, or that `file` has none; whether it had none.
bool Report(const std::vector<std::string>& problems, const std::string& file) {
  for (const std::string& problem : problems) std::printf("%s\n", problem.c_str());
  if (problems.empty()) std::printf("%s: no problem found\n", file.c_str());
  return problems.empty();
}

// The web configuration's problems, or what its guard leaves open (a warning, no problem); never a
// hash or a key's text, which ReadWebConfig keeps out of its lines.
bool ReportWebConfig(const std::string& path) {
  const std::string file = "web configuration " + path;
  WebGuard guard;
  // A check serves nothing, so no renewed certificate is ever told.
  std::vector<std::string> problems = ReadWebConfig(path, "zrmhost", &guard, [](const std::string&) {});
  for (std::string& problem : problems) problem = file + ": " + problem;
  const std::string warning = problems.empty() ? WebGuardWarning(guard) : "";
  if (!warning.empty()) std::printf("%s: warning: %s\n", file.c_str(), warning.c_str());
  return Report(problems, file);
}

}  // namespace

int CheckConfig(const Options& options) {
  const bool config_good = options.config.empty() || Report(ConfigurationProblems(options.config, AgentUse::kRequired),
                                                            "configuration " + options.config);
  const bool map_good =
      options.column_map.empty() || Report(ColumnMapProblems(options.column_map), "column map " + options.column_map);
  const bool web_good = options.web_config.empty() || ReportWebConfig(options.web_config);
  std::fflush(stdout);
  return config_good && map_good && web_good ? 0 : 1;
}

}  // namespace qiraoid
