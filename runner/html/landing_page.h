// The page "/" shows a person who opens the exporter's address in a browser: the program, its
// version and links to its pages.
#pragma once

#include <string>

namespace qiraoid {

std::string LandingPage(const std::string& version);

}  // namespace qiraoid
