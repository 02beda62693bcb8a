// The runner's log lines as Prometheus exporters write theirs: a table of messages and fields with
// quotes, blanks, newlines, control characters and bytes that are not UTF-8, each written as logfmt
// (and read back as a logfmt reader reads it, tests/support/runner_log.h) and as JSON (valid, and read back by a JSON
// reader); the time in UTC to the millisecond; the level and format names; durations as a person says them.
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/base/utf8_text.h"
#include "runner/lines/log_line.h"
#include "tests/support/parse_json.h"
#include "tests/support/runner_log.h"

namespace qiraoid {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// A fixed instant goes into the lines in place of the clock's, so that a whole line can be
// compared as text. The count is 20797 days after the epoch, then 19 h 1 min 58 s and 123 ms.
const system_clock::time_point kWhen{milliseconds(1796929318123)};  // 2026-12-10T19:01:58.123Z
// Written out by hand rather than taken from LogTime, so that the expected lines do not lean on
// code under test. It has to change together with kWhen.
const std::string kTs = "2026-12-10T19:01:58.123Z";

// The line's pairs as a logfmt reader reads them; none when it is not logfmt.
std::vector<std::pair<std::string, std::string>> PairsOf(const std::string& line) {
  const auto pairs = ReadLogfmt(line);
  // An ASSERT cannot stand in a function that returns a value, so the failure is recorded here and
  // an empty list goes back. The callers' ASSERT on four pairs then stops them before they index
  // into it.
  EXPECT_TRUE(pairs) << "not logfmt: " << line;
  return pairs.value_or(std::vector<std::pair<std::string, std::string>>{});
}

// A message is quoted in logfmt even when it is one word, unlike a field's value in the next test.
// Each row is compared as text in both formats and then read back, so an escape that looks right
// but reads wrong fails too.
TEST(LogLine, MessagesAreQuotedAndEscapedSoThatReadersGetThemBack) {
  // One of these stands for each bad byte: in "\xff\xc3(" the first byte can begin no character
  // and the second lacks its continuation byte, so two are written and the "(" is kept.
  const std::string kReplaced = "\xef\xbf\xbd";  // U+FFFD
  const struct {
    const char* what;
    // A std::string and not a C string, because one row holds a NUL, which would cut a C string
    // short.
    std::string message;
    std::string logfmt;  // the msg pair as written
    std::string json;  // the msg member as written
    // Equal to message except in the row with bytes that are not UTF-8, where the replacement
    // cannot be undone.
    std::string read;  // what a reader gets back
  } cases[] = {
      {"one word, quoted all the same", "stopping", R"(msg="stopping")", R"("msg":"stopping")", "stopping"},
      {"blanks", "stopping on SIGTERM", R"(msg="stopping on SIGTERM")", R"("msg":"stopping on SIGTERM")",
       "stopping on SIGTERM"},
      {"quotes", R"(wants all or mapped, not "some")", R"(msg="wants all or mapped, not \"some\"")",
       R"("msg":"wants all or mapped, not \"some\"")", R"(wants all or mapped, not "some")"},
      {"a backslash", R"(C:\dir)", R"(msg="C:\\dir")", R"("msg":"C:\\dir")", R"(C:\dir)"},
      {"newlines and tabs", "line 1\nline 2\r\n\tend", R"(msg="line 1\nline 2\r\n\tend")",
       R"("msg":"line 1\nline 2\r\n\tend")", "line 1\nline 2\r\n\tend"},
      {"other control characters", std::string("bell\a nul") + '\0' + " del\x7f",
       R"(msg="bell\u0007 nul\u0000 del\u007f")", R"("msg":"bell\u0007 nul\u0000 del\u007f")",
       std::string("bell\a nul") + '\0' + " del\x7f"},
      {"an equals sign", "a=b", R"(msg="a=b")", R"("msg":"a=b")", "a=b"},
      {"UTF-8 kept", "signal 82 raised: 第一路防雷状态", R"(msg="signal 82 raised: 第一路防雷状态")",
       R"("msg":"signal 82 raised: 第一路防雷状态")", "signal 82 raised: 第一路防雷状态"},
      {"bytes that are not UTF-8", "file \xff\xc3(", "msg=\"file " + kReplaced + kReplaced + "(\"",
       "\"msg\":\"file " + kReplaced + kReplaced + "(\"", "file " + kReplaced + kReplaced + "("},
      {"nothing", "", R"(msg="")", R"("msg":"")", ""},
  };
  for (const auto& row : cases) {
    const std::string logfmt = LogLine(LogFormat::kLogfmt, kWhen, LogLevel::kWarn, row.message, {DeviceField(12)});
    EXPECT_EQ(logfmt, "ts=" + kTs + " level=warn " + row.logfmt + " device=12") << row.what;
    const auto pairs = PairsOf(logfmt);
    // Four pairs are ts, level, msg and device. More would mean that a blank or "=" in the message
    // had split it, and fewer would make pairs[2] unsafe to read.
    ASSERT_EQ(pairs.size(), 4u) << row.what << ": " << logfmt;
    EXPECT_EQ(pairs[2].first, "msg") << row.what;
    EXPECT_EQ(pairs[2].second, row.read) << row.what;

    const std::string json = LogLine(LogFormat::kJson, kWhen, LogLevel::kWarn, row.message, {DeviceField(12)});
    EXPECT_EQ(json, "{\"ts\":\"" + kTs + "\",\"level\":\"warn\"," + row.json + ",\"device\":12}") << row.what;
    EXPECT_TRUE(IsUtf8(json)) << row.what;
    const Json::Value parsed = ParseJson(json);
    EXPECT_EQ(parsed["msg"].asString(), row.read) << row.what;
    EXPECT_EQ(parsed["device"].asInt(), 12) << row.what;
    EXPECT_EQ(parsed.size(), 4u) << row.what;
    // One event has to stay one line, so a newline in the message may appear only as its escape.
    // The search also finds a newline at the end: LogLine adds none.
    for (const std::string& line : {logfmt, json}) EXPECT_EQ(line.find('\n'), std::string::npos) << row.what;
  }
}

// Blanks, "=", quotes, newlines and an empty value force quotes in logfmt; colons, brackets and
// slashes do not. A lone backslash stays bare and single, though inside quotes it is doubled. The
// third initializer, true, lets JSON write the value without quotes, but only if it is a JSON
// number: "12 or so" is not one, nor is "012" with its leading zero.
TEST(LogLine, AFieldsValueIsQuotedOnlyWhenItMustBe) {
  const struct {
    LogField field;
    std::string logfmt;
    std::string json;
  } cases[] = {
      {{"agent", "udp:192.0.2.11:161"}, "agent=udp:192.0.2.11:161", R"("agent":"udp:192.0.2.11:161")"},
      {{"agent", "udp6:[2001:db8::1]:161"}, "agent=udp6:[2001:db8::1]:161", R"("agent":"udp6:[2001:db8::1]:161")"},
      {{"file", "/var/lib/zrmhost/device 12.history"},
       R"(file="/var/lib/zrmhost/device 12.history")",
       R"("file":"/var/lib/zrmhost/device 12.history")"},
      {{"cause", "a=b"}, R"(cause="a=b")", R"("cause":"a=b")"},
      {{"cause", R"(say "hi")"}, R"(cause="say \"hi\"")", R"("cause":"say \"hi\"")"},
      {{"cause", "two\nlines"}, R"(cause="two\nlines")", R"("cause":"two\nlines")"},
      {{"cause", ""}, R"(cause="")", R"("cause":"")"},
      {{"cause", R"(back\slash)"}, R"(cause=back\slash)", R"("cause":"back\\slash")"},
      {{"silent_seconds", "150.250", true}, "silent_seconds=150.250", R"("silent_seconds":150.250)"},
      {{"device", "12", true}, "device=12", R"("device":12)"},
      {{"device", "12 or so", true}, R"(device="12 or so")", R"("device":"12 or so")"},
      {{"device", "012", true}, "device=012", R"("device":"012")"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(LogLine(LogFormat::kLogfmt, kWhen, LogLevel::kInfo, "m", {row.field}),
              "ts=" + kTs + " level=info msg=\"m\" " + row.logfmt);
    const std::string json = LogLine(LogFormat::kJson, kWhen, LogLevel::kInfo, "m", {row.field});
    EXPECT_EQ(json, "{\"ts\":\"" + kTs + "\",\"level\":\"info\",\"msg\":\"m\"," + row.json + "}");
    EXPECT_NO_THROW(ParseJson(json)) << json;
    const auto pairs = PairsOf(LogLine(LogFormat::kLogfmt, kWhen, LogLevel::kInfo, "m", {row.field}));
    ASSERT_EQ(pairs.size(), 4u);
    // The field comes after ts, level and msg, and must read back as it was given, quoted or not.
    EXPECT_EQ(pairs[3], std::make_pair(row.field.key, row.field.value));
  }
}

// The caller's order holds, not the alphabet's: device stays ahead of agent. With no fields, the
// JSON object closes straight after msg without a stray comma.
TEST(LogLine, FieldsFollowTheMessageInTheirOrder) {
  EXPECT_EQ(LogLine(LogFormat::kLogfmt, kWhen, LogLevel::kError, "giving up",
                    {DeviceField(13), {"agent", "udp:192.0.2.11:161"}}),
            "ts=" + kTs + " level=error msg=\"giving up\" device=13 agent=udp:192.0.2.11:161");
  EXPECT_EQ(LogLine(LogFormat::kJson, kWhen, LogLevel::kDebug, "x", {}),
            "{\"ts\":\"" + kTs + "\",\"level\":\"debug\",\"msg\":\"x\"}");
}

// One millisecond before the epoch has to round down into 1969; cutting toward zero would put it
// in the wrong second. The row for 2000 checks a leap day in a century year and that 7 ms is
// padded to 007.
TEST(LogLine, TheTimeIsUtcToTheMillisecond) {
  const struct {
    system_clock::time_point when;
    const char* text;
  } cases[] = {
      {kWhen, "2026-12-10T19:01:58.123Z"},
      {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
      {system_clock::time_point{milliseconds(-1)}, "1969-12-31T23:59:59.999Z"},
      {system_clock::time_point{milliseconds(951782400007)}, "2000-02-29T00:00:00.007Z"},
      {kWhen + std::chrono::microseconds(999), "2026-12-10T19:01:58.123Z"},  // cut, not rounded
  };
  for (const auto& row : cases) EXPECT_EQ(LogTime(row.when), row.text);
}

TEST(LogLine, LevelAndFormatNamesAsTheOptionsTakeThem) {
  for (const LogLevel level : {LogLevel::kDebug, LogLevel::kInfo, LogLevel::kWarn, LogLevel::kError}) {
    EXPECT_EQ(LogLevelNamed(LogLevelName(level)), level);
  }
  // The round trip above would still pass if two names were swapped in both directions, so one
  // name is pinned as text.
  EXPECT_STREQ(LogLevelName(LogLevel::kWarn), "warn");
  // These compare the enumerators' values, so reordering LogLevel can break them.
  EXPECT_LT(LogLevel::kDebug, LogLevel::kInfo);
  EXPECT_LT(LogLevel::kWarn, LogLevel::kError);
  // Names match exactly: no other case, no longer spelling, and nothing for an empty string.
  for (const char* other : {"warning", "WARN", "", "fatal"}) EXPECT_FALSE(LogLevelNamed(other)) << other;
  EXPECT_EQ(LogFormatNamed("logfmt"), LogFormat::kLogfmt);
  EXPECT_EQ(LogFormatNamed("json"), LogFormat::kJson);
  EXPECT_STREQ(LogFormatName(LogFormat::kJson), "json");
  EXPECT_FALSE(LogFormatNamed("text"));
}

// Rounding comes before the choice of form: 9.96 becomes 10 and loses its decimal, 59.6 becomes 60
// and so 1 min. From an hour up the rest is cut: 86399 s is 23 h 59 min. At most two units are
// given, and a zero second one is left out. Negative and NaN read as zero.
TEST(LogLine, DurationsAsAPersonSaysThem) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0.0 s"},          {0.44, "0.4 s"}, {9.94, "9.9 s"},         {9.96, "10 s"},
      {45, "45 s"},          {59.4, "59 s"},  {59.6, "1 min"},         {150, "2 min 30 s"},
      {3599, "59 min 59 s"}, {3600, "1 h"},   {3900, "1 h 5 min"},     {86399, "23 h 59 min"},
      {90061, "1 d 1 h"},    {-1, "0.0 s"},   {std::nan(""), "0.0 s"}, {864000, "10 d"},
  };
  for (const auto& row : cases) EXPECT_EQ(SpokenDuration(row.seconds), row.text) << row.seconds;
}

}  // namespace
}  // namespace qiraoid
