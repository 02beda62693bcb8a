#include <unistd.h>

#include "runner/commands.h"
#include "runner/history/history_file.h"
#include "runner/lines/event_lines.h"
#include "runner/run/column_map_problems.h"
#include "runner/run/line_output.h"

namespace qiraoid {

int DumpHistory(const Options& options) {
  const std::optional<ColumnMap> columns = LoadAcceptedColumnMap(options.column_map);
  if (!columns) return 1;
  HistoryFile file = HistoryFile::Open(options.dump_file);
  LineOutput out(STDOUT_FILENO);
  if (options.csv) out.Write(CsvHeader(ColumnHeadings(*columns)));
  std::string record;
  for (int index = 1; file.Next(record); ++index) {
    const DecodedRecord decoded = DecodeRecord(record);
    out.Write(options.csv ? CsvRow(decoded) : DumpLine(index, decoded));
  }
  // Told after the records; the exit code stays 0.
  if (file.torn_bytes() != 0) Diagnose(file.TornTailMessage());
  return 0;
}

}  // namespace qiraoid
