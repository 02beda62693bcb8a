// zrmhost: runs a device plug-in the way the monitoring host does, without the host.
#include <cstdio>
#include <exception>

#include "runner/base/runner_error.h"
#include "runner/commands.h"
#include "runner/options.h"
#include "runner/run/line_output.h"

namespace {

using qiraoid::Command;

int Dispatch(const qiraoid::Options& options) {
  switch (options.command) {
    case Command::kRun: return qiraoid::RunDevices(options);
    case Command::kReplay: return qiraoid::ReplayHistory(options);
    case Command::kDump: return qiraoid::DumpHistory(options);
    case Command::kCheck: return qiraoid::CheckConfig(options);
    case Command::kNeeds: return qiraoid::ReportNeeds(options);
    case Command::kHelp: break;
  }
  std::fputs(options.help.c_str(), stdout);
  return 0;
}

}  // namespace

// run and replay log as exporters do; the other commands, and a refused command line, write plain lines,
// "zrmhost: <message>".
int main(int argc, char** argv) {
  using qiraoid::Log;
  using qiraoid::LogLevel;
  try {
    const qiraoid::Options options = qiraoid::ParseOptions(argc, argv);
    if (options.command == Command::kRun || options.command == Command::kReplay) {
      qiraoid::StartLog({options.log_level, options.log_format});
    }
    return Dispatch(options);
  } catch (const qiraoid::UsageError& error) {
    Log(LogLevel::kError, error.what());
    Log(LogLevel::kError, "run \"zrmhost --help\" for usage");
    return 2;
  } catch (const qiraoid::RunnerError& error) {
    Log(LogLevel::kError, error.what());
    return 1;
  } catch (const std::exception& error) {
    Log(LogLevel::kError, std::string("failed: ") + error.what());
    return 1;
  }
}
