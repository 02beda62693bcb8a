/*
 * Runs a browser once for one page and checks what it left behind. The caller's switches decide
 * whether the process prints a DOM or writes a screenshot; the two other helpers then cut a table
 * out of that DOM text or test the written file.
 */
#include "tests/support/headless_chromium.h"

#include <chrono>
#include <fstream>
#include <iterator>

ProcessResult Chromium(const ScratchDir& profile, std::vector<std::string> what, const std::string& url) {
  std::vector<std::string> argv = {kChromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-sandbox",
                                   "--user-data-dir=" + profile.path(),
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-extensions",
                                   "--disable-default-apps"};
  argv.insert(argv.end(), what.begin(), what.end());
  argv.push_back(url);
  Subprocess browser(argv);
  return browser.Wait(std::chrono::seconds(120));
}

std::string Table(const std::string& dom, const std::string& start) {
  const auto at = dom.find(start);
  if (at == std::string::npos) return "";
  // With no closing tag after the start, find gives npos and substr clamps the huge count, so the
  // rest of the document comes back.
  return dom.substr(at, dom.find("</table>", at) - at);
}

bool IsPng(const std::string& path) {
  std::ifstream png(path, std::ios::binary);
  const std::string head(std::istreambuf_iterator<char>(png), {});
  // A missing or shorter file yields fewer than eight bytes and so compares unequal.
  return head.substr(0, 8) == "\x89PNG\r\n\x1a\n";
}
