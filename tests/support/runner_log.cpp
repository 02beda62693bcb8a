/*
 * Reads captured standard error line by line. ReadRunnerLine picks the JSON or the logfmt reader
 * by how a line begins, and both give the same RunnerLine. RunnerLines drops the lines that are
 * not the runner's, while Told keeps them unchanged among the rewritten ones. ReadLogfmt and its
 * helpers share one position, `at`, which each helper must leave exactly where the next step
 * expects it.
 */
#include "tests/support/runner_log.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <utility>

#include <json/reader.h>

namespace {

// The code point as UTF-8.
void AppendUtf8(std::string& text, unsigned code) {
  // The leading byte tells the length and each further byte carries six bits: 0xe9 becomes 0xc3
  // 0xa9. Four hex digits reach at most 0xffff, so three bytes are the longest form needed.
  if (code < 0x80) {
    text.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    text.push_back(static_cast<char>(0xc0 | code >> 6));
    text.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else {
    text.push_back(static_cast<char>(0xe0 | code >> 12));
    text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3f)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  }
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::optional<RunnerLine> ReadJsonLine(const std::string& line) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Members can be looked up by name only in an object, so a valid array or number is turned away
  // before the lookups below.
  if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors) || !value.isObject()) return std::nullopt;
  if (!value["ts"].isString() || !value["level"].isString() || !value["msg"].isString()) return std::nullopt;
  RunnerLine read{value["ts"].asString(), value["level"].asString(), value["msg"].asString(), {}};
  // jsoncpp sorts members by name; the fields are read back in the line's order.
  std::size_t after = line.find("\"msg\":");
  for (const std::string& key : value.getMemberNames()) {
    if (key == "ts" || key == "level" || key == "msg") continue;
    const Json::Value& field = value[key];
    read.fields.emplace_back(key, field.isString() ? field.asString() : field.toStyledString());
    if (!field.isString()) read.fields.back().second.pop_back();  // toStyledString's newline
  }
  // Each field is ranked by where its quoted name stands in the line from "msg" on. For "port"
  // written before "device", jsoncpp lists device first and this puts port back in front.
  std::sort(read.fields.begin(), read.fields.end(), [&line, after](const auto& a, const auto& b) {
    return line.find("\"" + a.first + "\":", after) < line.find("\"" + b.first + "\":", after);
  });
  return read;
}

}  // namespace

namespace {

// The escape at `at` (just past its backslash) appended to `value`; `at` left on its last character.
bool ReadEscape(const std::string& line, std::size_t& at, std::string& value) {
  // The caller has checked that `at` is inside the line.
  switch (line[at]) {
    case 'n': value.push_back('\n'); return true;
    case 'r': value.push_back('\r'); return true;
    case 't': value.push_back('\t'); return true;
    case '"':
    case '\\': value.push_back(line[at]); return true;
    case 'u':
      // The last of the four digits, at + 4, must still be inside the line. `at` then moves onto
      // that digit, and the loop in ReadQuoted steps past it.
      if (at + 4 >= line.size()) return false;
      AppendUtf8(value, static_cast<unsigned>(std::stoul(line.substr(at + 1, 4), nullptr, 16)));
      at += 4;
      return true;
    default: return false;
  }
}

// A quoted value from its opening quote at `at`; `at` left past its closing quote.
std::optional<std::string> ReadQuoted(const std::string& line, std::size_t& at) {
  std::string value;
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    // A raw control character must be escaped in a quoted value. The cast keeps bytes from 0x80
    // up, parts of UTF-8 text, from counting as negative and being refused.
    if (static_cast<unsigned char>(line[at]) < 0x20) return std::nullopt;
    if (line[at] != '\\') {
      value.push_back(line[at]);
    } else if (++at >= line.size() || !ReadEscape(line, at, value)) {
      return std::nullopt;
    }
  }
  if (at >= line.size()) return std::nullopt;  // no closing quote
  ++at;
  return value;
}

// A bare value up to the next blank; `at` left on it.
std::optional<std::string> ReadBare(const std::string& line, std::size_t& at) {
  // The value may be empty: in "a= b=1" the blank is found at once and `at` stays on it.
  const std::size_t blank = line.find(' ', at);
  std::string value = line.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
  if (value.find('"') != std::string::npos) return std::nullopt;
  at += value.size();
  return value;
}

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> ReadLogfmt(const std::string& line) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t at = 0;
  // An empty line never enters the loop and gives an empty list, not nullopt.
  while (at < line.size()) {
    const std::size_t equals = line.find('=', at);
    if (equals == std::string::npos || equals == at) return std::nullopt;
    std::string key = line.substr(at, equals - at);
    // This also catches a word without "=", because the search runs on to the next one: "hello
    // a=b" yields the key "hello a", whose blank refuses the line.
    if (key.find_first_of(" \"") != std::string::npos) return std::nullopt;
    at = equals + 1;
    std::optional<std::string> value = at < line.size() && line[at] == '"' ? ReadQuoted(line, at) : ReadBare(line, at);
    if (!value) return std::nullopt;
    pairs.emplace_back(std::move(key), std::move(*value));
    // Exactly one blank parts two pairs; a second one would land in the next key and be refused
    // there. A single blank at the end of the line is accepted.
    if (at < line.size()) {
      if (line[at] != ' ') return std::nullopt;
      ++at;
    }
  }
  return pairs;
}

std::string RunnerLine::Field(const std::string& key) const {
  for (const auto& [name, value] : fields) {
    // With a repeated key the first one wins.
    if (name == key) return value;
  }
  return "";
}

std::optional<RunnerLine> ReadRunnerLine(const std::string& line) {
  // The beginning settles the format: a line that starts like JSON but does not parse is not tried
  // as logfmt.
  if (line.rfind("{\"ts\":", 0) == 0) return ReadJsonLine(line);
  if (line.rfind("ts=", 0) != 0) return std::nullopt;
  const auto pairs = ReadLogfmt(line);
  // The prefix check has already settled that the first key is ts, so only the next two are
  // compared. Their order counts: "ts=1 msg=x level=warn" is no runner line.
  if (!pairs || pairs->size() < 3 || (*pairs)[1].first != "level" || (*pairs)[2].first != "msg") return std::nullopt;
  return RunnerLine{(*pairs)[0].second, (*pairs)[1].second, (*pairs)[2].second, {pairs->begin() + 3, pairs->end()}};
}

std::vector<RunnerLine> RunnerLines(const std::string& err) {
  std::vector<RunnerLine> lines;
  for (const std::string& line : LinesOf(err)) {
    if (std::optional<RunnerLine> read = ReadRunnerLine(line)) lines.push_back(std::move(*read));
  }
  return lines;
}

std::string Told(const std::string& err) {
  std::string told;
  for (const std::string& line : LinesOf(err)) {
    const std::optional<RunnerLine> read = ReadRunnerLine(line);
    if (!read) {
      told += line + "\n";
      continue;
    }
    // For example, ts=1 level=warn msg="no answer" device=12 becomes "warn: no answer device=12".
    told += read->level + ": " + read->msg;
    for (const auto& [key, value] : read->fields) told += " " + key + "=" + value;
    told += "\n";
  }
  return told;
}
