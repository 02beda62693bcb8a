// The shortest text that reads back as the same number, as std::to_chars writes it with no format:
// "220.5", "0", "-0", "1e+20", a float's own digits for a float, "nan", "-inf".
#pragma once

#include <charconv>

namespace qiraoid {

// Writes into [first, last) (32 characters hold any double) and returns the end of what it wrote.
#if defined(__cpp_lib_to_chars)
inline char* WriteShortest(char* first, char* last, double value) { return std::to_chars(first, last, value).ptr; }
inline char* WriteShortest(char* first, char* last, float value) { return std::to_chars(first, last, value).ptr; }
#else
// libstdc++ before GCC 11 has no floating-point to_chars (shortest_number.cpp).
char* WriteShortest(char* first, char* last, double value);
char* WriteShortest(char* first, char* last, float value);
#endif

}  // namespace qiraoid
