// Debian's Chromium, headless and on loopback only, for the tests that read the runner's pages as
// a browser builds them: the DOM it made (--dump-dom) or a screenshot (--screenshot=PATH).
#pragma once

#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"

inline constexpr char kChromium[] = "/usr/bin/chromium";

// No first-run work, no updates, no background requests; the profile in a folder of the test's.
ProcessResult Chromium(const ScratchDir& profile, std::vector<std::string> what, const std::string& url);

// The part of the document from the element that starts with `start` to the end of its table.
std::string Table(const std::string& dom, const std::string& start);

// Whether the file begins as a PNG image does.
bool IsPng(const std::string& path);
