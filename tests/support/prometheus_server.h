// A real Prometheus (Debian's prometheus package) for a test: started on a free loopback port with
// the scrape jobs given, scraping and evaluating every second (with the rule files given), and
// asked through its HTTP API.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/subprocess.h"

inline constexpr char kPrometheus[] = "/usr/bin/prometheus";

class Prometheus {
 public:
  // `jobs`: the entries of scrape_configs, as YAML indented by two.
  explicit Prometheus(const std::string& jobs, const std::vector<std::string>& rule_files = {});

  // An alert as the alerts API lists it.
  struct Alert {
    std::map<std::string, std::string> labels;
    std::map<std::string, std::string> annotations;
    std::string state;  // "pending", "firing"
  };
  std::vector<Alert> Alerts() const;  // none when the API does not answer

  // The value of the query's first series, as Prometheus's HTTP API gives it ("" for none).
  std::string Value(const std::string& query) const;
  // Asks until the query gives the value (any value, when empty); false after 90 s.
  bool Await(const std::string& query, const std::string& value = "") const;
  std::string Log() const { return process_->ErrorSoFar(); }

 private:
  ScratchDir dir_;
  unsigned short port_;
  std::unique_ptr<Subprocess> process_;
};
