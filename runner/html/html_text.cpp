/*
 * Escapes text for HTML byte by byte: Reference gives the replacement for a special character or
 * null, and on null AppendHtmlText copies the byte unchanged.
 */
#include "runner/html/html_text.h"

namespace qiraoid {

namespace {

const char* Reference(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
  }
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (const char* reference = Reference(c)) {
      out += reference;
    } else {
      out += c;
    }
  }
}

}  // namespace qiraoid
