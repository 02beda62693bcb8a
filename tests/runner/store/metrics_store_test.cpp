// The pages' store driven at given times, as the devices' threads and a reload would: the trend
// ring's minutes, gaps and hour; the event ring's bound and order; the events each source makes
// (alarm reports, the agent's changes, the driver's figures from round to round, a reload's steps).
#include <array>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/store/metrics_store.h"

namespace qiraoid {
namespace {

using ::testing::ElementsAre;

constexpr double kStart = 1796899980;  // a minute's start

std::array<float, kQiraoidColumns> Values(float column_12, float column_40) {
  std::array<float, kQiraoidColumns> values{};
  values[11] = column_12;
  values[39] = column_40;
  return values;
}

std::vector<std::string> PointsText(const std::vector<TrendRing::Point>& points) {
  std::vector<std::string> texts;
  for (const TrendRing::Point& point : points) {
    texts.push_back(std::to_string(static_cast<long>(point.seconds - kStart) / 60) + ":" +
                    std::to_string(static_cast<int>(point.value)));
  }
  return texts;
}

// Each minute keeps the last value it received; a minute without one has no point; the ring holds
// the hour that ends with the page's minute, whatever came before.
TEST(TrendRing, LastValueOfEachMinuteOverTheLastHour) {
  const struct {
    const char* what;
    std::vector<std::pair<double, float>> rounds;  // seconds after kStart, column 12's value
    double now;  // seconds after kStart
    std::vector<std::string> points;  // minute:value, oldest first
  } cases[] = {
      {"rounds 5 s apart", {{0, 1}, {5, 2}, {55, 3}, {60, 4}, {65, 5}}, 70, {"0:3", "1:5"}},
      {"a gap of three minutes", {{0, 1}, {240, 2}}, 250, {"0:1", "4:2"}},
      {"the hour's first minute is kept", {{0, 1}, {3599, 2}}, 3599, {"0:1", "59:2"}},
      {"older than the hour", {{0, 1}, {3600, 2}}, 3600, {"60:2"}},
      {"nothing in the last hour", {{0, 1}}, 7200, {}},
      {"a clock set back stays in the newest minute", {{120, 1}, {30, 2}}, 130, {"2:2"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    TrendRing ring;
    ring.Follow({12, 40});
    for (const auto& [seconds, value] : test.rounds) ring.Record(kStart + seconds, Values(value, -value));
    EXPECT_EQ(PointsText(ring.Points(0, kStart + test.now)), test.points);
  }
  TrendRing ring;
  ring.Follow({12});
  for (int second = 0; second < 7200; second += 5) ring.Record(kStart + second, Values(static_cast<float>(second), 0));
  const std::vector<TrendRing::Point> hour = ring.Points(0, kStart + 7199);
  ASSERT_EQ(hour.size(), 60u);
  EXPECT_EQ(PointsText({hour.front(), hour.back()}), (std::vector<std::string>{"60:3655", "119:7195"}));
}

// A map changed by a reload keeps the hour of the columns it still names.
TEST(TrendRing, ColumnsStillFollowedKeepTheirPoints) {
  TrendRing ring;
  ring.Follow({12, 40});
  ring.Record(kStart, Values(1, 2));
  ring.Follow({40, 13});
  ring.Record(kStart + 60, Values(3, 4));
  EXPECT_THAT(PointsText(ring.Points(0, kStart + 60)), ElementsAre("0:2", "1:4"));
  EXPECT_THAT(PointsText(ring.Points(1, kStart + 60)), ElementsAre("1:0"));
  EXPECT_TRUE(ring.Points(2, kStart + 60).empty());
}

TEST(EventRing, KeepsTheLastHundredNewestFirst) {
  EventRing ring;
  for (uint32_t number = 0; number < 250; ++number) ring.Add({number, EventKind::kNotified, 0, number, 0, nullptr});
  const std::vector<DeviceEvent> events = ring.NewestFirst();
  ASSERT_EQ(events.size(), EventRing::kEvents);
  EXPECT_EQ(events.front().number, 249u);
  EXPECT_EQ(events.back().number, 150u);
  for (std::size_t index = 1; index < events.size(); ++index)
    EXPECT_EQ(events[index - 1].number, events[index].number + 1);
}

DeviceConfig Config(uint32_t id, DeviceLabels labels = {}, unsigned address = 4) {
  DeviceConfig config;
  config.id = id;
  config.agent = "udp:192.0.2." + std::to_string(id) + ":161";
  config.labels = std::move(labels);
  config.json["address"] = address;
  return config;
}

DriverFigures Figures(long bulk_size, uint64_t give_ups, uint64_t notified) {
  DriverFigures figures;
  figures.max_repetitions = bulk_size;
  figures.totals.bulk_give_ups = give_ups;
  figures.notifications.passes = notified;
  return figures;
}

std::vector<std::string> Kinds(const std::vector<DeviceEvent>& events) {
  static const char* const kNames[] = {"raised",  "cleared",  "failing", "answering",    "bulk size",
                                       "give-up", "notified", "added",   "new settings", "made anew"};
  std::vector<std::string> kinds;
  for (const DeviceEvent& event : events) {
    std::string text = kNames[static_cast<int>(event.kind)];
    if (event.signal != 0) text += " " + std::to_string(event.signal);
    if (event.number != 0 || event.before != 0) text += " " + std::to_string(event.number);
    if (event.before != 0) text += "<" + std::to_string(event.before);
    if (event.cause) text += ": " + *event.cause;
    kinds.push_back(text);
  }
  return kinds;
}

// Every source's event, at the time it came, newest first; a report that changes nothing makes none.
TEST(MetricsStore, EachChangeIsAnEventAtItsTime) {
  MetricsStore store({Config(12)});
  const std::string id = "120830170820", name = "第一路防雷状态";
  const auto signal = [&](bool active, double at) { store.Signal(12, {82, id, name, active}, kStart + at); };
  const auto round = [&](const DriverFigures& figures, double at) {
    store.Publish(12, Values(1, 2), figures, kStart + at);
  };
  round(Figures(100, 0, 0), 0);  // the marks later rounds are compared with
  signal(false, 0);
  signal(true, 5);
  signal(true, 10);
  round(Figures(100, 0, 0), 10);
  store.AgentChanged({12, AgentState::kFailing, "udp:192.0.2.12:161", "no answer", 0}, kStart + 15);
  store.AgentChanged({12, AgentState::kFailing, "udp:192.0.2.12:161", "port unreachable", 0}, kStart + 20);
  store.AgentChanged({12, AgentState::kFailing, "udp:192.0.2.12:161", "no answer", 0}, kStart + 25);
  store.AgentChanged({12, AgentState::kAnswering, "udp:192.0.2.12:161", "", 65.4}, kStart + 30);
  round(Figures(50, 2, 0), 35);
  round(Figures(50, 2, 3), 40);
  signal(false, 45);
  store.Reloaded(Config(12, {{"name", "East"}}), EventKind::kNewSettings, kStart + 50);
  store.AgentChanged({99, AgentState::kFailing, "udp:192.0.2.99:161", "no answer", 0}, kStart + 55);

  const std::optional<DeviceDetail> detail = store.Detail(12, kStart + 60);
  ASSERT_TRUE(detail);
  EXPECT_THAT(Kinds(detail->events),
              ElementsAre("new settings", "cleared 82", "notified 3", "give-up 2", "bulk size 50<100", "answering 65",
                          "failing: no answer", "failing: port unreachable", "failing: no answer", "raised 82"));
  std::vector<uint32_t> times;
  for (const DeviceEvent& event : detail->events) times.push_back(event.seconds - static_cast<uint32_t>(kStart));
  EXPECT_THAT(times, ElementsAre(50, 45, 40, 35, 35, 30, 25, 20, 15, 5));
  EXPECT_EQ(detail->events[6].cause, detail->events[8].cause) << "one text for the same cause";
  EXPECT_EQ(detail->metrics.labels, (DeviceLabels{{"name", "East"}}));
  EXPECT_FALSE(store.Detail(99, kStart + 60));
}

// A device made anew by a reload starts its rounds and alarms again, but its page keeps its hour
// and its events; one added again after it was removed starts with nothing.
TEST(MetricsStore, MadeAnewKeepsTheTrendAndEventsRemovedDoesNot) {
  ColumnMap map;
  map.metrics.push_back({"phase_voltage_volts", "volts", {{12, {}}}});
  MetricsStore store({Config(12)});
  store.Follow(map);
  store.Publish(12, Values(230, 0), std::nullopt, kStart);
  store.Signal(12, {82, "1", "x", true}, kStart);
  store.Reloaded(Config(12), EventKind::kMadeAnew, kStart + 60);
  std::optional<DeviceDetail> detail = store.Detail(12, kStart + 60);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->metrics.rounds, 0u);
  EXPECT_TRUE(detail->metrics.signals.empty());
  EXPECT_THAT(Kinds(detail->events), ElementsAre("made anew", "raised 82"));
  ASSERT_EQ(detail->trends.size(), 1u);
  EXPECT_THAT(PointsText(detail->trends[0].points), ElementsAre("0:230"));

  store.Remove(12);
  EXPECT_FALSE(store.Detail(12, kStart + 60));
  store.Reloaded(Config(12), EventKind::kAdded, kStart + 120);
  detail = store.Detail(12, kStart + 120);
  ASSERT_TRUE(detail);
  EXPECT_THAT(Kinds(detail->events), ElementsAre("added"));
  EXPECT_TRUE(detail->trends[0].points.empty());
}

// One device as a probe tells it: every signal by number, and the agent and address a reload
// gave it last.
TEST(MetricsStore, OneDeviceWithEverySignalAndItsConfiguredAddresses) {
  MetricsStore store({Config(12), Config(13)});
  store.Signal(12, {82, "120830170820", "b", true}, kStart);
  store.Signal(12, {1, "120830170010", "a", false}, kStart);
  std::optional<DeviceMetrics> device = store.Device(12);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->address, "4");
  EXPECT_EQ(device->agent, "udp:192.0.2.12:161");
  ASSERT_EQ(device->signals.size(), 2u);
  EXPECT_EQ(device->signals[0].number, 1);
  EXPECT_EQ(device->signals[1].number, 82);
  EXPECT_FALSE(store.Device(14));

  DeviceConfig moved = Config(12, {{"site", "north"}}, 7);
  moved.agent = "tcp:cabinet-2";
  store.Reloaded(moved, EventKind::kMadeAnew, kStart + 10);
  device = store.Device(12);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->address, "7");
  EXPECT_EQ(device->agent, "tcp:cabinet-2");
  EXPECT_TRUE(device->signals.empty());
  EXPECT_EQ(store.Snapshot()[0].address, "7");
  store.Remove(12);
  EXPECT_FALSE(store.Device(12));
}

}  // namespace
}  // namespace qiraoid
