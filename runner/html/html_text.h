// Text inside HTML, as element content or a quoted attribute value: &, <, >, " and ' written as
// character references, every other byte as it is.
#pragma once

#include <string>
#include <string_view>

namespace qiraoid {

// Appends to the page being written.
void AppendHtmlText(std::string& out, std::string_view text);

}  // namespace qiraoid
