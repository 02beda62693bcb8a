// The signals' English descriptions: every name read whole by the table of parts, each signal's
// its own; a name with a part the table lacks gets none; and the installed signal guide lists
// every signal and every part as the table gives them.
#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/alarm_signals.h"
#include "device/signal_descriptions.h"

namespace qiraoid {
namespace {

bool IsPrintableAscii(const std::string& text) {
  for (const char c : text) {
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

TEST(SignalDescriptions, EverySignalHasOneOfItsOwnInEnglish) {
  std::set<std::string> told;
  for (unsigned short number = 1; number <= kAlarmSignalCount; ++number) {
    const char* name = kAlarmSignals[number - 1].name;
    const std::string& description = SignalDescription(number);
    // A name the parts do not read whole leaves its signal without one: add the part it lacks.
    EXPECT_FALSE(description.empty()) << "signal " << number << ", " << name << ": a part of it is not in the table";
    EXPECT_TRUE(IsPrintableAscii(description)) << "signal " << number << ": " << description;
    EXPECT_TRUE(told.insert(description).second) << "signal " << number << " shares \"" << description << "\"";
    EXPECT_EQ(SignalDescription(number, name), description) << "signal " << number;
  }
}

TEST(SignalDescriptions, ReadsEachKindOfName) {
  const struct {
    const char* name;
    std::optional<std::string> description;
  } cases[] = {
      {"第一路U1上上限", "Input 1 phase voltage U1 above upper-upper limit"},
      {"第二路ULNavg下下限", "Input 2 average phase voltage below lower-lower limit"},
      {"第一路PF3下限", "Input 1 power factor PF3 below lower limit"},
      {"第一路PFLNavg上限", "Input 1 average power factor above upper limit"},
      {"第二路P2上限", "Input 2 active power P2 above upper limit"},
      {"第一路F上上限", "Input 1 frequency above upper-upper limit"},
      {"第二路In上限", "Input 2 neutral current above upper limit"},
      {"第一路UNBL-I上上限", "Input 1 current unbalance above upper-upper limit"},
      {"第二路零地电压上限", "Input 2 neutral-to-earth voltage above upper limit"},
      {"第一路B相缺相", "Input 1 phase B lost"},
      {"第二路供电中断", "Input 2 supply interrupted"},
      {"第一路主开关跳闸", "Input 1 main switch tripped"},
      {"第二路防雷状态", "Input 2 surge protector alarm"},
      {"支路电流模块12通讯告警", "Branch current module 12 communication failure"},
      {"支路开关模块3通讯告警", "Branch switch module 3 communication failure"},
      {"温度2下下限告警", "Temperature 2 below lower-lower limit"},
      {"湿度上限告警", "Humidity above upper limit"},
      {"2QF24支路开关OF跳闸告警", "Branch breaker 2QF24 tripped (OF contact)"},
      {"1QF07支路开关SD跳闸告警", "Branch breaker 1QF07 tripped (SD contact)"},
      {"1QF04电流越下限", "Branch breaker 1QF04 current below lower limit"},
      // A part the table lacks, a placeholder with nothing to take, a stray end, or nothing told.
      {"第三路U1上限", std::nullopt},
      {"第一路U上限", std::nullopt},
      {"第一路相缺相", std::nullopt},
      {"QF01电流越上限", std::nullopt},
      {"第一路U1上限!", std::nullopt},
      {"第一路U1上", std::nullopt},
      {"越告警", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : cases) EXPECT_EQ(DescribeSignalName(row.name), row.description) << row.name;
}

TEST(SignalDescriptions, NoneForANumberOrNameOutsideTheTable) {
  for (const unsigned short number : {0, 313, 65535}) EXPECT_EQ(SignalDescription(number), "") << number;
  EXPECT_EQ(SignalDescription(82, "第一路防雷状态"), "Input 1 surge protector alarm");
  EXPECT_EQ(SignalDescription(83, "第二路防雷状态"), "");  // signal 164's name under another number
  EXPECT_EQ(SignalDescription(313, "第一路防雷状态"), "");
}

// The guide's table rows, as the table gives them.
std::vector<std::string> PartRows() {
  std::vector<std::string> rows;
  for (const SignalNamePart& part : SignalNameParts()) {
    rows.push_back("| `" + std::string(part.name) + "` | " + (*part.english ? part.english : "(left out)") + " |");
  }
  return rows;
}

std::vector<std::string> SignalRows() {
  std::vector<std::string> rows;
  std::string id;
  for (unsigned short number = 1; number <= kAlarmSignalCount; ++number) {
    const AlarmSignal& signal = kAlarmSignals[number - 1];
    WriteAlarmSignalId(number, id);
    rows.push_back("| " + std::to_string(number) + " | " + id + " | " + std::to_string(signal.column) + " | " +
                   signal.name + " | " + SignalDescription(number) + " |");
  }
  return rows;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// The signal guide is written by hand around its tables; the tables are the signal table's, so a
// change to the table or its parts fails here with the rows to put in.
TEST(SignalGuide, ListsEverySignalAndEveryPartAsTheTableGivesThem) {
  std::ifstream in(SIGNAL_GUIDE_PATH);
  ASSERT_TRUE(in) << "cannot read " << SIGNAL_GUIDE_PATH;
  std::vector<std::string> parts;
  std::vector<std::string> signals;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| `", 0) == 0) parts.push_back(line);
    if (line.size() > 2 && line.rfind("| ", 0) == 0 && std::isdigit(static_cast<unsigned char>(line[2]))) {
      signals.push_back(line);
    }
  }
  EXPECT_THAT(parts, ::testing::ElementsAreArray(PartRows())) << "the parts' rows are:\n" << Joined(PartRows());
  EXPECT_THAT(signals, ::testing::ElementsAreArray(SignalRows())) << "the signals' rows are:\n" << Joined(SignalRows());
}

}  // namespace
}  // namespace qiraoid
