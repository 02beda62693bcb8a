// A page compressed for Content-Encoding: gzip, read back with zlib's inflate as a scraper reads it:
// one whole gzip member with nothing after it, whatever the page's size (none, one byte, several of
// the compressor's input chunks), the same bytes each time for the same page, since a HEAD
// request's Content-Length is the length a GET's body has; and a metrics page much smaller.
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "exporter/gzip_text.h"

namespace qiraoid {
namespace {

struct Inflated {
  std::string text;
  bool whole = false;  // the member's end and its trailer's checks reached
  std::size_t after = 0;  // bytes left after the member
};

// As a client reads the body: gzip only (a zlib or raw stream is an error), checking the trailer's
// CRC and length.
Inflated Gunzip(const std::string& body) {
  Inflated inflated;
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  char buffer[16 * 1024];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    inflated.text.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflated.whole = status == Z_STREAM_END;
  inflated.after = stream.avail_in;
  inflateEnd(&stream);
  return inflated;
}

// Bytes that do not compress, so that the compressed stream is as long as the text.
std::string Noise(std::size_t size) {
  std::mt19937 bits(12);
  std::string noise(size, '\0');
  for (char& byte : noise) byte = static_cast<char>(bits());
  return noise;
}

// A thousand devices' lines of a metrics page.
std::string MetricsPage() {
  std::string page =
      "# HELP qiraoid_requests_total GETBULK requests the driver sent.\n"
      "# TYPE qiraoid_requests_total counter\n";
  for (int device = 1; device <= 1000; ++device) {
    page += "qiraoid_requests_total{device=\"" + std::to_string(device) + "\",agent=\"udp:192.0.2." +
            std::to_string(device % 250) + ":161\"} " + std::to_string(173600 + device * 7) + "\n";
  }
  return page;
}

TEST(Gzip, InflatesToTheTextAsOneWholeMember) {
  constexpr std::size_t kMiB = 1 << 20;
  const struct {
    const char* what;
    std::string text;
  } rows[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"NUL bytes inside", std::string("a\0b\0\0c", 6)},
      {"a metrics page", MetricsPage()},
      {"noise over three input chunks", Noise(3 * kMiB + 7)},
      {"a page over five input chunks", std::string(5 * kMiB + 1, 'q')},
  };
  for (const auto& row : rows) {
    const std::string body = Gzip(row.text);
    ASSERT_GE(body.size(), 18u) << row.what;
    EXPECT_EQ(body.substr(0, 3), "\x1f\x8b\x08") << row.what << ": a gzip header, deflate";
    const Inflated inflated = Gunzip(body);
    EXPECT_TRUE(inflated.whole) << row.what;
    EXPECT_EQ(inflated.after, 0u) << row.what;
    EXPECT_EQ(inflated.text.size(), row.text.size()) << row.what;
    EXPECT_TRUE(inflated.text == row.text) << row.what;
    EXPECT_TRUE(Gzip(row.text) == body) << row.what << ": the same page, the same body";
  }
}

TEST(Gzip, AMetricsPageShrinks) {
  const std::string page = MetricsPage();
  EXPECT_LT(Gzip(page).size(), page.size() / 4);
}

}  // namespace
}  // namespace qiraoid
