/*
 * Builds the text page by appending to a single string, driven by two tables: kFamilies for what a
 * device tells and kRunnerFamilies for what the runner tells. Each entry pairs a family's head
 * with a function that appends its samples from one source, and that function may append none.
 * MetricsPage reserves room, then writes the device families, the mapped columns and the runner
 * families; ProbePage and RunnerPage reuse those steps for their own part. Device samples go
 * through Sample, which has to be finished with Value before anything else is appended.
 */
#include "runner/prometheus/metrics_page.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "device/alarm_signals.h"
#include "device/signal_descriptions.h"
#include "runner/base/label_value.h"
#include "runner/base/shortest_number.h"

namespace qiraoid {

namespace {

// Go's float syntax, which Prometheus reads: shortest round-trip digits, NaN and +Inf/-Inf.
void AppendNumber(std::string& out, double value) {
  // The format wants exactly these spellings, so they are written here and WriteShortest is handed
  // finite numbers only.
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value > 0 ? "+Inf" : "-Inf";
  } else {
    char text[32];
    out.append(text, WriteShortest(text, text + sizeof text, value));
  }
}

void AppendFloat(std::string& out, float value) {
  // Widening a NaN or an infinity keeps it what it is, so AppendNumber can spell it. A finite
  // float must not go that way: 0.1f widened to double would print as 0.10000000149011612 instead
  // of 0.1.
  if (!std::isfinite(value)) return AppendNumber(out, value);
  char text[32];
  out.append(text, WriteShortest(text, text + sizeof text, value));  // the float's own digits
}

void AppendWhole(std::string& out, uint64_t value) {
  // The largest uint64_t has 20 digits, so the buffer always suffices and the error of to_chars
  // needs no check.
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// One sample: name{device="12"<the device's labels><more>} value. Written straight into the page,
// without a string of its own: a thousand devices' page holds about 1.7 million samples. A label of
// the sample's own that a device label already names is written as exported_<name>, as Prometheus
// writes a scraped label that a target label takes.
class Sample {
 public:
  // Opens the line with the device id, so that every later label can start with a comma. The page
  // and the device are held by reference and must outlive the Sample. After this come any number
  // of Label calls, then Value once.
  Sample(std::string& out, std::string_view name, const DeviceMetrics& device) : out_(out), device_(device) {
    out_ += name;
    out_ += "{device=\"";
    AppendWhole(out_, device.id);
    out_ += '"';
    for (const auto& [label, value] : device.labels) Write(label, value);
  }
  // Returns the Sample itself, so that a whole line can be written as one chained statement on a
  // temporary.
  Sample& Label(std::string_view name, const std::string& value) {
    OpenOwn(name);
    AppendLabelValue(out_, value);
    out_ += '"';
    return *this;
  }
  Sample& Label(std::string_view name, uint64_t number) {
    OpenOwn(name);
    AppendWhole(out_, number);
    out_ += '"';
    return *this;
  }
  // Closes the braces and ends the line; without it the next sample would run into this one. As
  // there is a double and a float overload, an integer argument would be ambiguous, hence the
  // casts and the 1.0 of the callers.
  void Value(double value) { End(), AppendNumber(out_, value), out_ += '\n'; }
  void Value(float value) { End(), AppendFloat(out_, value), out_ += '\n'; }

 private:
  // Used for the device's own labels, which keep their names; only a sample's labels give way, in
  // OpenOwn.
  void Write(std::string_view name, const std::string& value) {
    Open(name);
    AppendLabelValue(out_, value);
    out_ += '"';
  }
  void Open(std::string_view name) {
    out_ += ',';
    out_ += name;
    out_ += "=\"";
  }
  void OpenOwn(std::string_view name) {
    // A label name may stand only once in a sample. If the configuration gives a device the label
    // "name", an alarm's own name is written as exported_name="..." and the device's label stays
    // as configured.
    for (const auto& label : device_.labels) {
      if (label.first == name) return Open("exported_" + std::string(name));
    }
    Open(name);
  }
  void End() { out_ += "} "; }
  std::string& out_;
  const DeviceMetrics& device_;
};

// One family of the page: its head, and what writes its samples from one source (a device, or
// the runner itself).
template <typename Source>
struct FamilyOf {
  const char* name;
  const char* type;
  const char* help;
  // A plain function pointer, so that instantiations of PassFigure and ProcessFigure fit in the
  // tables beside ordinary functions. It appends complete lines only, or nothing when the source
  // has no figure to tell.
  void (*samples)(std::string& out, const char* name, const Source& source);
};
using Family = FamilyOf<DeviceMetrics>;

void Values(std::string& out, const char* name, const DeviceMetrics& device) {
  // Before the first round there are no values to tell, and zeros would look like readings.
  if (device.rounds == 0) return;
  for (int column = 1; column <= kQiraoidColumns; ++column) {
    // Columns count from 1 but the array from 0: column 1 is values[0].
    Sample(out, name, device).Label("column", static_cast<uint64_t>(column)).Value(device.values[column - 1]);
  }
}

void Alarms(std::string& out, const char* name, const DeviceMetrics& device) {
  // No look at the rounds is needed: a device without signals simply writes no line.
  for (const SignalState& signal : device.signals) {
    Sample(out, name, device)
        .Label("signal", uint64_t{signal.number})
        .Label("id", signal.id)
        .Label("name", signal.name)
        .Value(signal.active ? 1.0 : 0.0);
  }
}

void Rounds(std::string& out, const char* name, const DeviceMetrics& device) {
  // Written even at 0, unlike the values, so the counter exists before the first round completes.
  // The cast is exact up to 2^53.
  Sample(out, name, device).Value(static_cast<double>(device.rounds));
}

void LastRound(std::string& out, const char* name, const DeviceMetrics& device) {
  if (device.rounds > 0) Sample(out, name, device).Value(device.last_round_seconds);
}

// A pass figure's sample: a counter's the device's total, a gauge's the last ended pass's.
template <auto field, MetricType type>
void PassFigure(std::string& out, const char* name, const DeviceMetrics& device) {
  if (!device.figures) return;
  // Decided at compile time for each table entry. A counter is told as soon as there are figures,
  // while a gauge waits for a first ended pass, since last_pass describes nothing before that.
  if constexpr (type == MetricType::kCounter) {
    Sample(out, name, device).Value(static_cast<double>(device.figures->totals.*field));
  } else if (device.figures->passes > 0) {
    Sample(out, name, device).Value(static_cast<double>(device.figures->last_pass.*field));
  }
}

constexpr const char* TypeName(MetricType type) { return type == MetricType::kCounter ? "counter" : "gauge"; }

void Passes(std::string& out, const char* name, const DeviceMetrics& device) {
  if (device.figures) Sample(out, name, device).Value(static_cast<double>(device.figures->passes));
}

void PassesStarted(std::string& out, const char* name, const DeviceMetrics& device) {
  if (device.figures) Sample(out, name, device).Value(static_cast<double>(device.figures->passes_started));
}

void Answering(std::string& out, const char* name, const DeviceMetrics& device) {
  // An agent not yet heard of gets no sample, because 0 would say that it is failing.
  if (!device.figures || device.figures->agent == AgentState::kUnknown) return;
  Sample(out, name, device).Value(device.figures->agent == AgentState::kAnswering ? 1.0 : 0.0);
}

void Failing(std::string& out, const char* name, const DeviceMetrics& device) {
  if (!device.figures || device.figures->agent != AgentState::kFailing) return;
  // The cause is a label, so a new cause makes a new series, and the old one is no longer written.
  Sample(out, name, device).Label("cause", device.figures->cause).Value(1.0);
}

// Present only for a device with a listening address.
void NotificationListening(std::string& out, const char* name, const DeviceMetrics& device) {
  if (!device.figures || !device.figures->notifications.listening) return;
  Sample(out, name, device).Value(device.figures->notifications.open ? 1.0 : 0.0);
}

// Present only for a device that listens for notifications.
void NotifiedPasses(std::string& out, const char* name, const DeviceMetrics& device) {
  if (!device.figures || !device.figures->notifications.listening) return;
  Sample(out, name, device).Value(static_cast<double>(device.figures->notifications.passes));
}

void DroppedNotifications(std::string& out, const char* name, const DeviceMetrics& device) {
  if (!device.figures || !device.figures->notifications.listening) return;
  const NotificationFigures& figures = device.figures->notifications;
// Expanded once for each entry of QIRAOID_NOTIFICATION_DROPS, so a cause added to that list gets
// its sample here without further code. Causes with a count of 0 are written too, which lets a
// rate see the first drop. The enumerator's value is the index into dropped.
#define QIRAOID_NOTIFICATION_DROP_SAMPLE(enumerator, key, words) \
  Sample(out, name, device)                                      \
      .Label("cause", key)                                       \
      .Value(static_cast<double>(figures.dropped[static_cast<int>(NotificationDrop::enumerator)]));
  QIRAOID_NOTIFICATION_DROPS(QIRAOID_NOTIFICATION_DROP_SAMPLE)
#undef QIRAOID_NOTIFICATION_DROP_SAMPLE
}

// The order here is the order on the page. IsPageFamily searches the same table, so an entry added
// here also becomes a name the page tells. The entries of QIRAOID_PASS_FIGURES are expanded in the
// middle, each with its own instantiation of PassFigure.
const Family kFamilies[] = {
    {"qiraoid_cabinet_value", "gauge", "The last round's value of each cabinet column.", Values},
    {"qiraoid_alarm_active", "gauge",
     "Whether each alarm signal was raised (1) or cleared (0) in the last round (mode 2).", Alarms},
    {"qiraoid_rounds_total", "counter", "Rounds the device completed.", Rounds},
    {"qiraoid_last_round_timestamp_seconds", "gauge", "When the device last completed a round.", LastRound},
    {"qiraoid_passes_total", "counter", "Walk passes the driver made.", Passes},
    {"qiraoid_passes_started_total", "counter",
     "Walk passes the driver began; one more than those made while a pass runs.", PassesStarted},
#define QIRAOID_PASS_FIGURE_FAMILY(field, type, json_key, metric, metric_type, help) \
  {metric, TypeName(MetricType::metric_type), help, PassFigure<&PassFigures::field, MetricType::metric_type>},
    QIRAOID_PASS_FIGURES(QIRAOID_PASS_FIGURE_FAMILY)
#undef QIRAOID_PASS_FIGURE_FAMILY
        {"qiraoid_agent_answering", "gauge", "Whether the agent answered the last pass (1) or is failing (0).",
         Answering},
    {"qiraoid_agent_failing", "gauge", "Present while the agent is failing, with the cause.", Failing},
    {"qiraoid_notification_listening", "gauge",
     "Whether the device's notification address is open (1) or could not be opened (0).", NotificationListening},
    {"qiraoid_notification_passes_total", "counter",
     "Passes a notification from the agent started, or queued after the running one.", NotifiedPasses},
    {"qiraoid_notifications_dropped_total", "counter",
     "Notifications at the device's listening address that started no pass, by cause.", DroppedNotifications},
};

// A family of the runner's own, its one sample unlabelled (or labelled as the function writes it).
using RunnerFamily = FamilyOf<RunnerMetrics>;

// The version is told as a label because a sample's value can only be a number; the value itself
// is a constant 1.
void BuildInfo(std::string& out, const char* name, const RunnerMetrics& runner) {
  out += name;
  out += "{version=\"";
  AppendLabelValue(out, runner.version);
  out += "\"} 1\n";
}

// The signal table, once per page however many devices report it, so that rules and queries join
// an alarm's series to its description by the signal's number.
void SignalInfo(std::string& out, const char* name, const RunnerMetrics&) {
  // One string serves every turn of the loop: WriteAlarmSignalId fills it anew for each signal.
  std::string id;
  // Signal numbers count from 1 and the table from 0, so signal 1 is kAlarmSignals[0].
  for (unsigned short number = 1; number <= kAlarmSignalCount; ++number) {
    const AlarmSignal& signal = kAlarmSignals[number - 1];
    WriteAlarmSignalId(number, id);
    out += name;
    out += "{signal=\"";
    AppendWhole(out, number);
    out += "\",id=\"";
    out += id;
    out += "\",column=\"";
    AppendWhole(out, static_cast<uint64_t>(signal.column));
    out += "\",name=\"";
    AppendLabelValue(out, signal.name);
    out += "\",description=\"";
    AppendLabelValue(out, SignalDescription(number));
    out += "\"} 1\n";
  }
}

// A process figure's sample, when the figures could be read.
template <auto field>
void ProcessFigure(std::string& out, const char* name, const RunnerMetrics& runner) {
  // Without figures the family keeps its head but gets no sample, so a failed read does not pass
  // for a process that uses nothing.
  if (!runner.process) return;
  out += name;
  out += ' ';
  // The cast lets one template serve both the whole-number fields and the double ones.
  AppendNumber(out, static_cast<double>((*runner.process).*field));
  out += '\n';
}

void ReloadSuccessful(std::string& out, const char* name, const RunnerMetrics& runner) {
  // A runner that cannot reload writes no sample, rather than a success that never took place.
  if (!runner.reload) return;
  out += name;
  out += runner.reload->successful ? " 1\n" : " 0\n";
}

void ReloadSuccessTime(std::string& out, const char* name, const RunnerMetrics& runner) {
  if (!runner.reload) return;
  out += name;
  out += ' ';
  AppendNumber(out, runner.reload->success_seconds);
  out += '\n';
}

void HttpRequests(std::string& out, const char* name, const RunnerMetrics& runner) {
  if (!runner.http) return;
  // One line for each entry, told apart by handler and code together; an empty list writes none.
  for (const HttpFigures::Answers& answers : runner.http->answers) {
    out += name;
    out += "{handler=\"";
    AppendLabelValue(out, answers.handler);
    out += "\",code=\"";
    AppendWhole(out, static_cast<uint64_t>(answers.code));
    out += "\"} ";
    AppendWhole(out, answers.count);
    out += '\n';
  }
}

void FailedAuthentications(std::string& out, const char* name, const RunnerMetrics& runner) {
  if (!runner.http) return;
  out += name;
  out += ' ';
  // Told even at 0, so a missing sample means that no server counts, not that nobody was refused.
  AppendWhole(out, runner.http->failed_authentications);
  out += '\n';
}

// The reload families as Prometheus names its own, the HTTP ones as it names its server's; the process families under
// the names and help texts Prometheus' client libraries use.
const RunnerFamily kRunnerFamilies[] = {
    {"qiraoid_build_info", "gauge", "The runner's version, as a label; always 1.", BuildInfo},
    {"qiraoid_signal_info", "gauge",
     "Each alarm signal's number, identifier, column, name and English description, as labels; always 1.", SignalInfo},
    {"qiraoid_config_last_reload_successful", "gauge", "Whether the last configuration reload attempt was successful.",
     ReloadSuccessful},
    {"qiraoid_config_last_reload_success_timestamp_seconds", "gauge",
     "Timestamp of the last successful configuration reload.", ReloadSuccessTime},
    {"qiraoid_http_requests_total", "counter", "Counter of HTTP requests answered, by handler and status code.",
     HttpRequests},
    {"qiraoid_http_failed_authentications_total", "counter",
     "Counter of HTTP requests whose basic authentication credentials were refused.", FailedAuthentications},
    {"process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds.",
     ProcessFigure<&ProcessFigures::cpu_seconds>},
    {"process_open_fds", "gauge", "Number of open file descriptors.", ProcessFigure<&ProcessFigures::open_fds>},
    {"process_max_fds", "gauge", "Maximum number of open file descriptors.", ProcessFigure<&ProcessFigures::max_fds>},
    {"process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.",
     ProcessFigure<&ProcessFigures::virtual_bytes>},
    {"process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
     ProcessFigure<&ProcessFigures::resident_bytes>},
    {"process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds.",
     ProcessFigure<&ProcessFigures::start_time_seconds>},
};

// Has to come before the family's first sample, since the format wants TYPE ahead of the samples
// it describes.
void AppendHead(std::string& out, const std::string& name, const char* type, const std::string& help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// "Cabinet column 12 as the column map names it (volts)."
std::string MappedHelp(const MappedMetric& metric) {
  // Columns 3 and 7 with the unit "A" give "Cabinet columns 3, 7 as the column map names them
  // (A)."; without a unit the text ends in a plain full stop.
  std::string help = metric.columns.size() == 1 ? "Cabinet column " : "Cabinet columns ";
  for (std::size_t index = 0; index < metric.columns.size(); ++index) {
    help += (index == 0 ? "" : ", ") + std::to_string(metric.columns[index].column);
  }
  help += metric.columns.size() == 1 ? " as the column map names it" : " as the column map names them";
  return help + (metric.unit.empty() ? "." : " (" + metric.unit + ").");
}

void MappedSamples(std::string& out, const MappedMetric& metric, const DeviceMetrics& device) {
  if (device.rounds == 0) return;
  for (const MappedColumn& column : metric.columns) {
    // A named object instead of a chain, because the number of labels differs from column to
    // column. They go through Label, so one that a device label already names becomes
    // exported_<name>.
    Sample sample(out, metric.name, device);
    for (const auto& [name, value] : column.labels) sample.Label(name, value);
    // Relies on column numbers from 1 to kQiraoidColumns; the range is not checked here.
    sample.Value(device.values[column.column - 1]);
  }
}

}  // namespace

// Searches the fixed tables only, so the names of a column map are not found. The answer for
// qiraoid_cabinet_value is true even where kMapped leaves that family out.
bool IsPageFamily(const std::string& name) {
  for (const Family& family : kFamilies) {
    if (name == family.name) return true;
  }
  for (const RunnerFamily& family : kRunnerFamilies) {
    if (name == family.name) return true;
  }
  return false;
}

namespace {

// A rough size for reserve, to spare the growing page repeated copying; a wrong guess costs time
// or memory, never content. With kMapped and 2 mapped columns, a device that has completed rounds
// and has 10 signals adds 1024 + 64 * 2 + 80 * 10 = 1952 bytes.
std::size_t ExpectedBytes(const std::vector<DeviceMetrics>& devices, const ColumnMap& columns, ColumnExport exported) {
  std::size_t told = exported == ColumnExport::kAll ? kQiraoidColumns : 0;
  for (const MappedMetric& metric : columns.metrics) told += metric.columns.size();
  std::size_t expected = 4096 + 192 * kAlarmSignalCount;  // the runner's families, the signal table most
  for (const DeviceMetrics& device : devices) {
    expected += 1024 + (device.rounds > 0 ? 64 * told : 0) + 80 * device.signals.size();
  }
  return expected;
}

void AppendDeviceFamilies(std::string& out, const std::vector<DeviceMetrics>& devices, const ColumnMap& columns,
                          ColumnExport exported) {
  // Families outside, devices inside: the format wants all lines of a family together under one
  // head, so the loops cannot be swapped.
  for (const Family& family : kFamilies) {
    // The family is recognised by its function, not its name; another entry using Values would be
    // left out as well.
    if (exported == ColumnExport::kMapped && family.samples == Values) continue;
    // Written before any device is asked, so the head stands even when no device has a sample.
    AppendHead(out, family.name, family.type, family.help);
    for (const DeviceMetrics& device : devices) family.samples(out, family.name, device);
  }
  // Mapped metrics follow the fixed families and are told as gauges, one head for each metric
  // however many columns it joins.
  for (const MappedMetric& metric : columns.metrics) {
    AppendHead(out, metric.name, "gauge", MappedHelp(metric));
    for (const DeviceMetrics& device : devices) MappedSamples(out, metric, device);
  }
}

void AppendRunnerFamilies(std::string& out, const RunnerMetrics& runner) {
  for (const RunnerFamily& family : kRunnerFamilies) {
    AppendHead(out, family.name, family.type, family.help);
    family.samples(out, family.name, runner);
  }
}

}  // namespace

std::string MetricsPage(const std::vector<DeviceMetrics>& devices, const RunnerMetrics& runner,
                        const ColumnMap& columns, ColumnExport exported) {
  std::string out;
  out.reserve(ExpectedBytes(devices, columns, exported));
  // Both steps append to the same string, so the runner's families follow the last device family
  // directly.
  AppendDeviceFamilies(out, devices, columns, exported);
  AppendRunnerFamilies(out, runner);
  return out;
}

std::string RunnerPage(const RunnerMetrics& runner) {
  std::string out;
  AppendRunnerFamilies(out, runner);
  return out;
}

std::string ProbePage(const DeviceMetrics& device, const ColumnMap& columns, ColumnExport exported) {
  // A list of one, so that the probe shares the code of the full page and its lines cannot drift
  // apart from it.
  const std::vector<DeviceMetrics> devices{device};
  std::string out;
  out.reserve(ExpectedBytes(devices, columns, exported));
  AppendDeviceFamilies(out, devices, columns, exported);
  return out;
}

}  // namespace qiraoid
