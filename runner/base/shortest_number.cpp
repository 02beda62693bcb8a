#include "runner/base/shortest_number.h"

#if !defined(__cpp_lib_to_chars)
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace qiraoid {
namespace {

// As std::to_chars chooses: the fewest significant digits that read back as the value, written
// plain or with an exponent, whichever is shorter (plain when both are as long). Streams in the
// classic locale write and read it, whatever the process's locale.
template <typename Number>
std::string ShortestText(Number value, int max_precision) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string scientific;  // "-d.ddde+XX", as printf's %e writes it
  for (int precision = 0;; ++precision) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::scientific << std::setprecision(precision) << value;
    scientific = out.str();
    std::istringstream in(scientific);
    in.imbue(std::locale::classic());
    Number back = 0;
    if ((in >> back && back == value) || precision >= max_precision) break;
  }
  const bool negative = scientific[0] == '-';
  const std::string unsigned_text = scientific.substr(negative ? 1 : 0);
  const size_t e = unsigned_text.find('e');
  std::string digits = unsigned_text.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int exponent = std::stoi(unsigned_text.substr(e + 1));
  const int count = static_cast<int>(digits.size());
  std::string plain;
  if (exponent >= count - 1) {
    plain = digits + std::string(static_cast<size_t>(exponent - (count - 1)), '0');
  } else if (exponent >= 0) {
    plain =
        digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
  } else {
    plain = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  return (negative ? "-" : "") + (plain.size() <= unsigned_text.size() ? plain : unsigned_text);
}

char* Copy(const std::string& text, char* first, char* last) {
  const size_t length = std::min(text.size(), static_cast<size_t>(last - first));
  std::memcpy(first, text.data(), length);
  return first + length;
}

}  // namespace

char* WriteShortest(char* first, char* last, double value) { return Copy(ShortestText(value, 16), first, last); }
char* WriteShortest(char* first, char* last, float value) { return Copy(ShortestText(value, 8), first, last); }

}  // namespace qiraoid
#endif
