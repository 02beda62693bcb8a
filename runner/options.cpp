/*
 * Turns the command line into one Options value with CLI11. ParseOptions registers the five
 * commands, each Add function binding its options to fields of the same object, then parses once,
 * with the checks refusing bad text on the way. Rules that span several options are tested after
 * the parse. Refusals leave as UsageError, with Refusal wording those that CLI11 raised; help and
 * version come back as text in options.help.
 */
#include "runner/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "exporter/listen_address.h"
#include "exporter/web_config.h"
#include "runner/base/runner_error.h"
#include "runner/option_slip.h"

namespace qiraoid {

namespace {

// Ends the top-level help and, followed by the command's examples, each command's help. It is kept
// by hand beside the option declarations, so an option or a limit changed there has to be changed
// here too.
const char kSynopsis[] =
    "usage:\n"
    "  zrmhost run --plugin PATH --config FILE [--json] [--rounds N] [--timeout S | --silent-after S]\n"
    "              [--history DIR] [--metrics HOST:PORT [--web-config FILE] [--web-enable-reload]]\n"
    "              [--column-map MAP] [--export-columns all|mapped] [--no-collector-devices] [LOG]\n"
    "  zrmhost replay --plugin PATH --config FILE --history DIR [--json] [LOG]\n"
    "  zrmhost dump FILE [--csv] [--column-map MAP]\n"
    "  zrmhost check [--config FILE] [--column-map MAP] [--web-config FILE]\n"
    "  zrmhost needs --plugin PATH [--root DIR | --libs DIR]\n"
    "  zrmhost [COMMAND] --help\n"
    "\n"
    "FILE is JSON: {\"devices\": [{\"id\": 12, \"agent\": \"udp:192.0.2.10:161\", \"address\": 4,\n"
    "  \"labels\": {\"name\": \"Cabinet A-3\"}, \"appSetting\": {\"b_mode\": \"2\"}, \"thresholdSetting\": {...}},\n"
    "  ...]}; each device object but its \"labels\" is handed to the device as its configuration.\n"
    "  \"labels\", optional (at most 32, Prometheus label names, text values), go on the device's\n"
    "  series and pages. At most 16 MB and 1024 devices; \"agent\" is [udp:|tcp:|udp6:|tcp6:]host[:port],\n"
    "  the host an IPv4 address, an IPv6 address in brackets or a host name, the port 1-65535 (161\n"
    "  when absent).\n"
    "MAP is a column map, for run with --metrics and dump with --csv (check checks it): one line\n"
    "  per column, \"12 phase_voltage volts phase=L1\" (column, metric name, optional unit,\n"
    "  labels); '#' starts a comment.\n"
    "LOG is [--log.level debug|info|warn|error] [--log.format logfmt|json] [--plugin.log FILE].\n"
    "Output: one line per event on standard output (--json: one JSON object per line). run and\n"
    "  replay write their own lines to standard error as exporters do, logfmt (ts=... level=warn\n"
    "  msg=\"...\" device=12) or JSON, the plug-in's own log lines as it writes them to standard\n"
    "  error or to --plugin.log FILE; check, dump and needs write theirs as \"zrmhost: ...\".\n"
    "Exit status: 0 done, 1 bad input or failed run (check: a problem found; needs: a need not\n"
    "  met), 2 bad command line.\n";

// Each command's examples, which end its help; the manual page's EXAMPLES are made from the helps
// (manpage_commands.cmake), so this is their one home. What the example does, then the command as
// typed in a shell, a long one going on after a backslash.
struct Example {
  // Must equal the name an Add function hands to ExamplesOf; under another name the example would
  // appear in no help.
  const char* command;
  const char* what;
  // The four blanks typed after a newline come on top of the four ExamplesOf adds, so a continued
  // line stands at eight.
  const char* line;
};
constexpr Example kExamples[] = {
    {"run",
     "Run every device of the configuration for three rounds with the installed plug-in, one JSON "
     "object per event:",
     "zrmhost run --plugin /usr/lib/zrm/plugins/snmp_qiraoid.so \\\n"
     "    --config devices.json --rounds 3 --json"},
    {"run",
     "Serve the cabinets to Prometheus on every interface, over HTTPS to known users only, and keep "
     "every record:",
     "zrmhost run --plugin /usr/lib/zrm/plugins/snmp_qiraoid.so \\\n"
     "    --config devices.json --metrics :9116 \\\n"
     "    --web-config /etc/zrmhost/web.yml --history /var/lib/zrmhost"},
    {"run",
     "Give up, naming the device and its agent's last failing cause, when a device completes no "
     "round for two minutes:",
     "zrmhost run --plugin /usr/lib/zrm/plugins/snmp_qiraoid.so \\\n"
     "    --config devices.json --timeout 120"},
    {"replay", "Feed the stored records back to the plug-in, as the host does from its history:",
     "zrmhost replay --plugin /usr/lib/zrm/plugins/snmp_qiraoid.so \\\n"
     "    --config devices.json --history /var/lib/zrmhost"},
    {"dump", "Write a device's records as spreadsheet rows, the mapped columns headed with their names:",
     "zrmhost dump /var/lib/zrmhost/device-12.history --csv \\\n"
     "    --column-map columns.map >device-12.csv"},
    {"check", "Check a configuration and a column map without loading the plug-in or polling:",
     "zrmhost check --config devices.json --column-map columns.map"},
    {"check", "Check a web configuration, its certificate and key among it, before a run or a reload reads it:",
     "zrmhost check --web-config /etc/zrmhost/web.yml"},
    {"needs",
     "Before copying the plug-in to a controller, check that its root file system, copied or mounted "
     "here, has every library and symbol version the plug-in needs:",
     "zrmhost needs --plugin snmp_qiraoid.so --root /mnt/controller"},
};

// "Examples:", then each example's words (wrapped, indented by two blanks) and its command
// (indented by four).
std::string ExamplesOf(const std::string& command) {
  constexpr std::size_t kWidth = 96;
  std::string text = "\nExamples:\n";
  for (const Example& example : kExamples) {
    if (command != example.command) continue;
    std::istringstream words(example.what);
    // The line starts as one blank and each word brings another before it, which makes the indent
    // of two. A size of 1 thus means no word yet, so a word wider than the limit gets its own line
    // without an empty one before it.
    std::string line = " ";
    for (std::string word; words >> word;) {
      if (line.size() > 1 && line.size() + 1 + word.size() > kWidth) {
        text += line + "\n";
        line = " ";
      }
      line += " " + word;
    }
    text += line + "\n";
    std::istringstream lines(example.line);
    for (std::string typed; std::getline(lines, typed);) text += "    " + typed + "\n";
  }
  return text;
}

// "" for a whole number in 1-1000000000 written in decimal digits.
std::string WholeNumberProblem(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" leaves end on the x and is
  // refused. An empty text leaves end on the terminator and needs its own test; errno, cleared
  // above, tells a number too large for long.
  if (text.empty() || *end != '\0' || errno != 0 || value < 1 || value > 1000000000) {
    return "wants a whole number of at least 1, not \"" + text + "\"";
  }
  return "";
}

// The check and the value are both read from this table, so they accept the same words; the
// refusal and the help name the words by hand.
const std::pair<const char*, ColumnExport> kColumnExports[] = {{"all", ColumnExport::kAll},
                                                               {"mapped", ColumnExport::kMapped}};

std::optional<ColumnExport> ColumnExportNamed(const std::string& text) {
  for (const auto& [name, exported] : kColumnExports) {
    if (text == name) return exported;
  }
  return std::nullopt;
}

std::string ColumnExportProblem(const std::string& text) {
  return ColumnExportNamed(text) ? "" : "wants all or mapped, not \"" + text + "\"";
}

// "" for a finite number of seconds above 0 and at most 10^7.
std::string SecondsProblem(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod also reads "inf" and "nan" and gives infinity for "1e400", which isfinite refuses.
  // "0.5" passes, "0" and "1e8" do not.
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > 1e7) {
    return "wants a number of seconds above 0, not \"" + text + "\"";
  }
  return "";
}

// An option whose word names a value: `named` reads it, `wanted` lists the words in a refusal.
template <typename Value>
CLI::Option* AddNamed(CLI::App& command, const std::string& name, Value& value,
                      std::optional<Value> (*named)(const std::string&), const std::string& wanted,
                      const std::string& help) {
  // CLI11 runs the check before the callback, so the optional has a value when the callback
  // dereferences it; the check must therefore stay. The callback keeps a reference to value, which
  // has to live until the parse is over.
  return command
      .add_option_function<std::string>(
          name, [&value, named](const std::string& text) { value = *named(text); }, help)
      ->check(CLI::Validator(
          [named, wanted](const std::string& text) {
            // An empty answer accepts the text, any other is the complaint. The empty description
            // after it adds nothing to the type name in the help.
            return named(text) ? std::string() : "wants " + wanted + ", not \"" + text + "\"";
          },
          ""));
}

// Shared by run and replay, which need both files; needs declares a --plugin of its own because it
// takes no configuration. disable_flag_override refuses a flag given a value, as in --json=false.
void AddPluginOptions(CLI::App& command, Options& options) {
  command.add_option("--plugin", options.plugin, "the device plug-in (.so)")->required()->type_name("PATH");
  command.add_option("--config", options.config, "the devices, as JSON")->required()->type_name("FILE");
  command.add_flag("--json", options.json, "one JSON object per line")->disable_flag_override();
}

// The runner's lines and the plug-in's, for the commands that load it.
void AddLogOptions(CLI::App& command, Options& options) {
  AddNamed(command, "--log.level", options.log_level, LogLevelNamed, "debug, info, warn or error",
           "write the runner's lines at LEVEL or above: debug, info (the default), warn or error")
      ->type_name("LEVEL");
  AddNamed(command, "--log.format", options.log_format, LogFormatNamed, "logfmt or json",
           "the runner's lines on standard error: logfmt (the default) or json, one object per line")
      ->type_name("logfmt|json");
  command
      .add_option("--plugin.log", options.plugin_log,
                  "append the plug-in's own lines to FILE (run: opened again on SIGHUP) instead of standard "
                  "error (-, the default); /dev/null drops them")
      ->type_name("FILE");
}

CLI::App* AddRun(CLI::App& app, Options& options) {
  // The subcommand belongs to app, so the pointer returned is good only as long as app is.
  CLI::App& run =
      *app.add_subcommand("run",
                          "Loads the plug-in, starts every device of FILE and prints each round and each alarm\n"
                          "change the host receives, until every device completed N rounds or SIGINT/SIGTERM.\n"
                          "SIGHUP reads FILE, MAP and the web configuration again and makes the devices match them.");
  AddPluginOptions(run, options);
  run.add_option("--rounds", options.rounds, "stop once every device completed N rounds")
      ->type_name("N")
      ->check(CLI::Validator(WholeNumberProblem, ""));
  run.add_option("--timeout", options.timeout_seconds,
                 "fail when a device completes no round within S seconds (without it, a silent device is only "
                 "told, see --silent-after)")
      ->type_name("S")
      ->check(CLI::Validator(SecondsProblem, ""));
  run.add_option("--silent-after", options.silent_after_seconds,
                 "tell a device that completes no round within S seconds (30 by default) once, and once more "
                 "at its next round; the run goes on")
      ->type_name("S")
      ->check(CLI::Validator(SecondsProblem, ""));
  run.add_option("--history", options.history, "append every stored record to DIR/device-<id>.history")
      ->type_name("DIR");
  // Kept so that the options that matter only to the pages can name it in needs(): without
  // --metrics they are refused rather than silently ignored.
  CLI::Option* metrics =
      run.add_option("--metrics", options.metrics,
                     "serve the devices' values, alarms and figures for Prometheus at http://HOST:PORT/metrics")
          ->type_name("HOST:PORT")
          ->check(CLI::Validator(ListenAddressProblem, ""));
  run.add_option("--column-map", options.column_map, "serve the columns MAP names under its metric names too")
      ->type_name("MAP")
      ->needs(metrics);
  // As in AddNamed, dereferencing relies on the check having passed the text. That "mapped" wants
  // a map is tested in ParseOptions, since needs() sees only that the option was given and would
  // ask a map of "all" too.
  run.add_option_function<std::string>(
         "--export-columns", [&options](const std::string& text) { options.export_columns = *ColumnExportNamed(text); },
         "all (the default): every column as qiraoid_cabinet_value, and those MAP names under their names "
         "too; mapped: only the columns MAP names, under their names (needs --column-map)")
      ->type_name("all|mapped")
      ->check(CLI::Validator(ColumnExportProblem, ""))
      ->needs(metrics);
  run.add_flag("--no-collector-devices", options.no_device_series,
               "leave the devices' series off /metrics, for a Prometheus that scrapes each device at "
               "/probe?target=ID (found at /sd): /metrics then tells the runner's own figures")
      ->disable_flag_override()
      ->needs(metrics);
  run.add_option("--web-config", options.web_config,
                 "serve the pages over HTTPS, to known clients or users only, as this web configuration of "
                 "Prometheus exporters says (" +
                     WebConfigKeys() + ")")
      ->type_name("FILE")
      ->needs(metrics);
  run.add_flag("--web-enable-reload", options.web_reload,
               "reload as SIGHUP does on POST /-/reload too, behind the page's guard")
      ->disable_flag_override()
      ->needs(metrics);
  AddLogOptions(run, options);
  run.footer(std::string(kSynopsis) + ExamplesOf("run"));
  return &run;
}

CLI::App* AddReplay(CLI::App& app, Options& options) {
  CLI::App& replay =
      *app.add_subcommand("replay",
                          "Feeds each device's stored records back through LoadFromCache and prints the\n"
                          "rounds and alarm changes that follow. The devices get no agent, so they never walk;\n"
                          "each replayed round carries the time of the replay, as the host stamps every round.");
  AddPluginOptions(replay, options);
  // Fills the field run's --history fills, but is required here: replay has no other source of
  // records.
  replay.add_option("--history", options.history, "where run --history stored the records")
      ->required()
      ->type_name("DIR");
  AddLogOptions(replay, options);
  replay.footer(std::string(kSynopsis) + ExamplesOf("replay"));
  return &replay;
}

CLI::App* AddDump(CLI::App& app, Options& options) {
  CLI::App& dump =
      *app.add_subcommand("dump", "Prints the records of a history file: device id, time and the 1397 values.");
  // A name without dashes makes this a positional argument, as in "zrmhost dump
  // device-12.history".
  dump.add_option("FILE", options.dump_file, "a history file")->required();
  CLI::Option* csv = dump.add_flag("--csv", options.csv, "spreadsheet rows instead of text")->disable_flag_override();
  // The map only changes the heads of the CSV columns, so without --csv it is refused.
  dump.add_option("--column-map", options.column_map, "head the columns MAP names with their series")
      ->type_name("MAP")
      ->needs(csv);
  dump.footer(std::string(kSynopsis) + ExamplesOf("dump"));
  return &dump;
}

CLI::App* AddCheck(CLI::App& app, Options& options) {
  CLI::App& check =
      *app.add_subcommand("check",
                          "Lists every problem of FILE: the runner's keys and every setting the plug-in reads,\n"
                          "without loading the plug-in or polling; of MAP; of a web configuration, with what it\n"
                          "leaves open. Exit status 0 when there is no problem, 1 otherwise.");
  // None of the three is required by itself; ParseOptions refuses a check given none of them.
  check.add_option("--config", options.config, "the devices, as JSON")->type_name("FILE");
  check.add_option("--column-map", options.column_map, "a column map, checked as run and dump read it")
      ->type_name("MAP");
  check.add_option("--web-config", options.web_config, "a web configuration, checked as run reads it")
      ->type_name("FILE");
  check.footer(std::string(kSynopsis) + ExamplesOf("check"));
  return &check;
}

CLI::App* AddNeeds(CLI::App& app, Options& options) {
  CLI::App& needs =
      *app.add_subcommand("needs",
                          "Reads the plug-in's file and prints what it needs of the process that loads it: each\n"
                          "library and the symbol versions it requires of it, the ABI of its std::string, and the\n"
                          "host's operations it leaves undefined. With --root or --libs, says where each library is\n"
                          "and names every library, version and symbol missing there. Nothing is loaded or run.\n"
                          "Exit status 0 when nothing is missing, 1 otherwise.");
  needs.add_option("--plugin", options.plugin, "the plug-in (.so), of any architecture")->required()->type_name("PATH");
  // Giving both --root and --libs is refused in ParseOptions, after the parse.
  needs
      .add_option("--root", options.needs_root,
                  "a controller's root file system: its libraries are looked for in lib/<triplet>, "
                  "usr/lib/<triplet>, lib and usr/lib below DIR, links followed inside DIR")
      ->type_name("DIR");
  needs.add_option("--libs", options.needs_libs, "instead of --root: a folder holding a controller's libraries")
      ->type_name("DIR");
  needs.footer(std::string(kSynopsis) + ExamplesOf("needs"));
  return &needs;
}

// What was wrong, in the context of the command the words chose: "run: --plugin is required".
// CLI11 calls a word that is no command an unexpected argument; the user meant it as a command.
// An option the command does not know is named first, with the one probably meant.
UsageError Refusal(CLI::App& app, const CLI::ParseError& error, int argc, const char* const* argv) {
  // The commands the parse had reached when it failed; empty when no word was taken as a command.
  const auto chosen = app.get_subcommands();
  // After a chosen command its options start at argv[2], otherwise the search starts at argv[1].
  // The slip takes precedence because CLI11 may report only its consequence: for "run --plugn X",
  // that --plugin is required.
  const std::string slip =
      UnknownOptionProblem(chosen.empty() ? app : *chosen.front(), chosen.empty() ? 1 : 2, argc, argv);
  if (!chosen.empty()) return UsageError(chosen.front()->get_name() + ": " + (slip.empty() ? error.what() : slip));
  if (!slip.empty()) return UsageError(slip);
  // "zrmhost rnu" ends here as unknown command "rnu". With no words argc is 1, argv[1] is null and
  // must not be read, and CLI11's own message is used.
  if (argc > 1 && argv[1][0] != '-') {
    return UsageError(std::string("unknown command \"") + argv[1] + "\" (commands: run, replay, dump, check, needs)");
  }
  return UsageError(error.what());
}

}  // namespace

Options ParseOptions(int argc, const char* const* argv) {
  // The Add functions bind references into this object, so it has to exist before them and stay in
  // place until the parse is over.
  Options options;
  CLI::App app("zrmhost: runs a device plug-in the way the monitoring host does, without the host.", "zrmhost");
  app.footer(kSynopsis);
  app.set_version_flag("--version", std::string("zrmhost ") + QIRAOID_VERSION, "print the version and exit");
  app.require_subcommand(1);
  // The entries are evaluated from left to right, so the commands are registered in this order. A
  // new command needs an entry here, a case in main's Dispatch and its name in Refusal's list.
  const std::pair<const CLI::App*, Command> commands[] = {{AddRun(app, options), Command::kRun},
                                                          {AddReplay(app, options), Command::kReplay},
                                                          {AddDump(app, options), Command::kDump},
                                                          {AddCheck(app, options), Command::kCheck},
                                                          {AddNeeds(app, options), Command::kNeeds}};
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp and CallForVersion derive from ParseError, so their handlers must come first, or
    // asking for help would be refused as a bad command line. help() gives the chosen command's
    // text if there is one: "zrmhost run --help" tells run's options.
    options.help = app.help();
    return options;
  } catch (const CLI::CallForVersion& version) {
    // The exception carries the text given to set_version_flag. Dispatch prints with fputs, which
    // adds no newline, so one is added here.
    options.help = std::string(version.what()) + "\n";
    return options;
  } catch (const CLI::ParseError& error) {
    throw Refusal(app, error, argc, argv);
  }
  // require_subcommand(1) lets exactly one command through, so one entry matches.
  for (const auto& [command, name] : commands) {
    if (command->parsed()) options.command = name;
  }
  // Refuses "run --metrics :9116 --export-columns mapped"; with "all" the same line passes without
  // a map.
  if (options.export_columns == ColumnExport::kMapped && options.column_map.empty()) {
    throw UsageError("run: --export-columns mapped needs --column-map: without a map no column would be served");
  }
  // Asks whether both were given, whatever their values, so even two equal times are refused.
  if (options.timeout_seconds && options.silent_after_seconds) {
    throw UsageError("run: --silent-after is for a run without --timeout, where a silent device ends the run");
  }
  if (!options.needs_root.empty() && !options.needs_libs.empty()) {
    throw UsageError("needs: --root and --libs each name where the libraries are: give one");
  }
  // The command is part of the test because needs leaves these three fields empty as well and must
  // get through.
  if (options.command == Command::kCheck && options.config.empty() && options.column_map.empty() &&
      options.web_config.empty()) {
    throw UsageError("check: --config, --column-map or --web-config is required: the files to check");
  }
  return options;
}

}  // namespace qiraoid
