/*
 * Turns an alarm signal's Chinese name into English by cutting it, left to right, into parts found
 * in one table. DescribeSignalName tries the table's parts at the front of the remaining name
 * through Match, appends the longest fit's words through AppendWords, and drops what was matched.
 * The results for the whole signal list are made on first use and kept, so SignalDescription hands
 * out references that stay valid.
 */
#include "device/signal_descriptions.h"

#include <array>
#include <cctype>

#include "device/alarm_signals.h"

namespace qiraoid {

namespace {

// Compared by range, not by locale, so the bytes of a Chinese character never count as a digit or
// capital.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// How much of `text` the part's name covers from its start (0 for none), with what its '#' and '@'
// stood for.
std::size_t Match(std::string_view pattern, std::string_view text, std::vector<std::string_view>& taken) {
  // Cleared here but left part-filled on a mismatch, so `taken` means something only when the
  // result is not 0.
  taken.clear();
  std::size_t at = 0;
  for (const char want : pattern) {
    const std::size_t from = at;
    if (want == '#') {
      while (at < text.size() && IsDigit(text[at])) ++at;
    } else if (want == '@') {
      if (at < text.size() && IsCapital(text[at])) ++at;
    } else if (at < text.size() && text[at] == want) {
      ++at;
      continue;
    }
    // Nothing was consumed: a literal differed, the text ran out, or '#' met no digit. The whole
    // part then fails, so "U#" does not fit "ULNavg".
    if (at == from) return 0;
    taken.push_back(text.substr(from, at - from));
  }
  return at;
}

// The part's words with what its name's '#' and '@' took put in their places.
void AppendWords(std::string& out, std::string_view english, const std::vector<std::string_view>& taken) {
  if (english.empty()) return;
  if (!out.empty()) out += ' ';
  std::size_t next = 0;
  for (const char c : english) {
    // Placeholders are filled in order: "#QF#电流" on "1QF12电流" takes "1" and "12", giving "branch
    // breaker 1QF12 current". One with nothing left to take is copied as it stands.
    if ((c == '#' || c == '@') && next < taken.size()) {
      out += taken[next++];
    } else {
      out += c;
    }
  }
}

const std::array<std::string, kAlarmSignalCount>& Descriptions() {
  static const std::array<std::string, kAlarmSignalCount> descriptions = [] {
    std::array<std::string, kAlarmSignalCount> made;
    for (std::size_t index = 0; index < made.size(); ++index) {
      // A name that cannot be read becomes "", the same answer as a number out of range.
      made[index] = DescribeSignalName(kAlarmSignals[index].name).value_or("");
    }
    return made;
  }();
  return descriptions;
}

}  // namespace

const std::vector<SignalNamePart>& SignalNameParts() {
  static const std::vector<SignalNamePart> parts = {
      // Which of the two inputs.
      {"第一路", "input 1"},
      {"第二路", "input 2"},
      // What is measured or watched.
      {"U#", "phase voltage U#"},
      {"ULNavg", "average phase voltage"},
      {"I#", "phase current I#"},
      {"ILNavg", "average phase current"},
      {"In", "neutral current"},
      {"P#", "active power P#"},
      {"PLNavg", "average active power"},
      {"PF#", "power factor PF#"},
      {"PFLNavg", "average power factor"},
      {"F", "frequency"},
      {"UNBL-U", "voltage unbalance"},
      {"UNBL-I", "current unbalance"},
      {"零地电压", "neutral-to-earth voltage"},
      {"@相", "phase @"},
      {"供电", "supply"},
      {"主开关", "main switch"},
      {"防雷", "surge protector"},
      {"支路电流模块#", "branch current module #"},
      {"支路开关模块#", "branch switch module #"},
      {"温度#", "temperature #"},
      {"湿度", "humidity"},
      {"#QF#支路开关", "branch breaker #QF#"},
      {"#QF#电流", "branch breaker #QF# current"},
      // What is wrong with it.
      {"上上限", "above upper-upper limit"},
      {"上限", "above upper limit"},
      {"下下限", "below lower-lower limit"},
      {"下限", "below lower limit"},
      {"越", ""},  // "beyond": the limit says which way
      {"缺相", "lost"},
      {"中断", "interrupted"},
      {"跳闸", "tripped"},
      {"OF跳闸", "tripped (OF contact)"},
      {"SD跳闸", "tripped (SD contact)"},
      {"状态", "alarm"},
      {"通讯告警", "communication failure"},
      {"告警", ""},  // "alarm": every signal is one
  };
  return parts;
}

std::optional<std::string> DescribeSignalName(std::string_view name) {
  std::string description;
  std::vector<std::string_view> taken;
  std::vector<std::string_view> best_taken;
  while (!name.empty()) {
    const SignalNamePart* best = nullptr;
    std::size_t best_length = 0;
    for (const SignalNamePart& part : SignalNameParts()) {
      const std::size_t length = Match(part.name, name, taken);
      // The strict comparison skips parts that do not fit (length 0) and lets the earlier entry
      // win a tie. `taken` is copied because the next Match clears it.
      if (length > best_length) best = &part, best_length = length, best_taken = taken;
    }
    // One unreadable stretch discards the words gathered so far. Otherwise at least one byte is
    // removed each time round, so the loop ends.
    if (best == nullptr) return std::nullopt;
    AppendWords(description, best->english, best_taken);
    name.remove_prefix(best_length);
  }
  // Reached with no words by an empty name, or by one made only of wordless parts such as "告警".
  if (description.empty()) return std::nullopt;
  description[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(description[0])));
  return description;
}

const std::string& SignalDescription(unsigned short number) {
  static const std::string kNone;
  return number >= 1 && number <= kAlarmSignalCount ? Descriptions()[number - 1] : kNone;
}

const std::string& SignalDescription(unsigned short number, std::string_view name) {
  // The range test must come first: it keeps number - 1 inside the table.
  const bool ours = number >= 1 && number <= kAlarmSignalCount && name == kAlarmSignals[number - 1].name;
  // 0 is never a signal's number, so it selects the empty description.
  return SignalDescription(ours ? number : 0);
}

}  // namespace qiraoid
