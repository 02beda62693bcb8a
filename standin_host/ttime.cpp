/*
 * Journals the given time as ISO text, then splits it into calendar and clock fields.
 */
#include "ttime.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "standin_host/journal.h"

ttime get_ttime(boost::posix_time::ptime t) {
  standin::Journal(nullptr, "get_ttime", {boost::posix_time::to_iso_extended_string(t)});
  ttime result{};
  // Special values such as not_a_date_time have no calendar fields to read, so they yield all
  // zeros.
  if (t.is_special()) return result;
  const auto date = t.date();
  const auto time = t.time_of_day();
  result.year = static_cast<uint16_t>(date.year());
  result.month = static_cast<uint8_t>(date.month());
  result.day = static_cast<uint8_t>(date.day());
  result.hour = static_cast<uint8_t>(time.hours());
  result.minute = static_cast<uint8_t>(time.minutes());
  result.second = static_cast<uint8_t>(time.seconds());
  return result;
}
