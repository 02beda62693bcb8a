/*
 * Hands out fixed-size records from a stream after checking them all. Open turns a path into a
 * stream and a size; the constructor splits the size into whole records and a remainder, checks
 * the time stamps and rewinds, and Next then reads straight ahead. The counts are set at
 * construction, so records appended later are not seen.
 */
#include "runner/history/history_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <sys/stat.h>

#include "runner/base/record_text.h"
#include "runner/base/runner_error.h"

namespace qiraoid {

std::string HistoryFileName(uint32_t device_id) { return "device-" + std::to_string(device_id) + ".history"; }

HistoryFile HistoryFile::Open(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    throw RunnerError("cannot read history file " + path + ": " + std::strerror(errno));
  }
  // Tested before opening, since opening a named pipe would wait for a writer and st_size counts
  // the contents only of a regular file.
  if (!S_ISREG(status.st_mode)) throw RunnerError("history file " + path + " is not a file");
  auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*stream) throw RunnerError("cannot open history file " + path);
  return HistoryFile(std::move(stream), static_cast<uint64_t>(status.st_size), path);
}

// The size must be the stream's true length, as the reads rely on it: 12000 bytes at 5599 each
// make 2 records and 802 torn bytes.
HistoryFile::HistoryFile(std::unique_ptr<std::istream> stream, uint64_t size, std::string name)
    : stream_(std::move(stream)),
      name_(std::move(name)),
      record_count_(size / kRecordBytes),
      torn_bytes_(size % kRecordBytes) {
  CheckTimes();
  // CheckTimes leaves the stream inside the last record, while Next expects it at the first.
  Seek(0);
}

bool HistoryFile::Next(std::string& record) {
  if (read_ >= record_count_) return false;
  record.resize(kRecordBytes);
  // The count promised this record, so a short read is an error and not the end; read_ still
  // counts the records already handed out.
  if (!stream_->read(record.data(), static_cast<std::streamsize>(kRecordBytes))) {
    throw RunnerError("history file " + name_ + " could not be read past record " + std::to_string(read_));
  }
  ++read_;
  return true;
}

std::string HistoryFile::TornTail() const {
  return std::to_string(torn_bytes_) + " bytes after record " + std::to_string(record_count_) +
         " are not a whole record (records are " + std::to_string(kRecordBytes) + " bytes)";
}

std::string HistoryFile::TornTailMessage() const { return name_ + ": " + TornTail() + "; ignored"; }

// Reads only the 7 time bytes of each record: a day of rounds is a hundred megabytes.
void HistoryFile::CheckTimes() {
  for (uint64_t index = 0; index < record_count_; ++index) {
    const uint64_t offset = index * kRecordBytes;
    Seek(offset + kRecordTimeOffset);
    ttime time{};
    // The bytes land directly in ttime, so its memory layout must be that of the record.
    if (!stream_->read(reinterpret_cast<char*>(&time), sizeof time)) {
      throw RunnerError("history file " + name_ + " could not be read at byte " +
                        std::to_string(offset + kRecordTimeOffset));
    }
    const std::string problem = TimeProblem(time);
    if (problem.empty()) continue;
    // Records are numbered from 1 and the offset is the record's start, not its time stamp's:
    // index 2 is record 3 at byte 11198.
    throw RunnerError(name_ + " is not a history file: record " + std::to_string(index + 1) + " (at byte " +
                      std::to_string(offset) + ") has a time stamp that is not a " + "date and time: " + problem);
  }
}

void HistoryFile::Seek(uint64_t offset) {
  // seekg does nothing on a stream whose fail bit is set, so the state is cleared first.
  stream_->clear();
  stream_->seekg(static_cast<std::streamoff>(offset));
}

}  // namespace qiraoid
