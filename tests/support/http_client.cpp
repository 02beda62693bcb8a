#include "tests/support/http_client.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <zlib.h>

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;
namespace ssl = boost::asio::ssl;

namespace {

template <typename Stream>
HttpAnswer Exchange(Stream& stream, const std::string& method, const std::string& target,
                    const std::vector<std::pair<std::string, std::string>>& headers) {
  http::request<http::string_body> request{http::string_to_verb(method), target, 11};
  request.set(http::field::host, "127.0.0.1");
  // set replaces a field of the same name, so a caller can override Host, and of a name given
  // twice the last value is sent.
  for (const auto& [name, value] : headers) request.set(name, value);
  request.prepare_payload();
  beast::error_code error;
  http::write(stream, request, error);
  if (error) return {};
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Beast stops a response body at 8 MiB by default and would fail the read; this raises the limit
  // to 4 GiB.
  parser.body_limit(1ull << 32);
  // An answer to HEAD may announce a Content-Length yet carries no body; without skip the read
  // would wait for bytes that never come.
  parser.skip(method == "HEAD");
  http::read(stream, buffer, parser, error);
  HttpAnswer answer;
  if (error) return answer;
  const auto& response = parser.get();
  answer.status = static_cast<int>(response.result_int());
  for (const auto& field : response) {
    std::string name(field.name_string());
    // Names are lowered so that lookups don't depend on the server's spelling; a repeated field
    // keeps its last value. The unsigned char parameter keeps tolower defined for bytes above 127.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    answer.headers[name] = std::string(field.value());
  }
  answer.body = response.body();
  return answer;
}

constexpr auto kTimeLimit = std::chrono::seconds(60);

tcp::endpoint Loopback(unsigned short port) { return {boost::asio::ip::make_address("127.0.0.1"), port}; }

// Gives upper-case hex in whole bytes, so serial 10 reads "0A". Served and on-disk certificates
// both pass through here, which makes their serials comparable as strings.
std::string SerialOf(X509* certificate) {
  const std::unique_ptr<BIGNUM, decltype(&BN_free)> number(
      ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr), BN_free);
  const std::unique_ptr<char, void (*)(char*)> hex(BN_bn2hex(number.get()), [](char* text) { OPENSSL_free(text); });
  return hex ? hex.get() : "";
}

}  // namespace

HttpAnswer HttpRequest(unsigned short port, const std::string& method, const std::string& target,
                       const std::vector<std::pair<std::string, std::string>>& headers) {
  boost::asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(kTimeLimit);
  beast::error_code error;
  stream.connect(Loopback(port), error);
  if (error) return {};
  return Exchange(stream, method, target, headers);
}

HttpAnswer HttpsRequest(unsigned short port, const std::string& ca_file, const std::string& method,
                        const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers) {
  return HttpsRequest(port, TlsClient{ca_file}, method, target, headers);
}

HttpAnswer HttpsRequest(unsigned short port, const TlsClient& client, const std::string& method,
                        const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers) {
  return HttpConnection(port, client).Request(method, target, headers);
}

// Each constructor fills exactly one of plain and tls, and the helpers below rely on that. The
// streams are declared after io and context, so they are destroyed before what they use.
struct HttpConnection::Impl {
  boost::asio::io_context io;
  ssl::context context{ssl::context::tls_client};
  std::optional<beast::tcp_stream> plain;
  std::optional<beast::ssl_stream<beast::tcp_stream>> tls;
  bool connected = false;

  beast::tcp_stream& Lowest() { return tls ? beast::get_lowest_layer(*tls) : *plain; }
  template <typename Use>
  auto With(Use use) {
    // Both branches are compiled whichever stream is set, so use must accept either and return the
    // same type for both.
    return tls ? use(*tls) : use(*plain);
  }
};

HttpConnection::HttpConnection(unsigned short port) : impl_(std::make_unique<Impl>()) {
  impl_->plain.emplace(impl_->io);
  beast::error_code error;
  impl_->plain->connect(Loopback(port), error);
  impl_->connected = !error;
}

HttpConnection::HttpConnection(unsigned short port, const TlsClient& client) : impl_(std::make_unique<Impl>()) {
  ssl::context& context = impl_->context;
  // The context must be complete before the stream is made from it: OpenSSL copies the
  // certificate, verify mode and version limits into each new session, and later changes would not
  // reach this one.
  context.load_verify_file(client.ca_file);
  context.set_verify_mode(ssl::verify_peer);
  if (!client.cert.empty()) {
    context.use_certificate_chain_file(client.cert);
    context.use_private_key_file(client.key, ssl::context::pem);
  }
  if (client.max_version != 0) SSL_CTX_set_max_proto_version(context.native_handle(), client.max_version);
  auto& stream = impl_->tls.emplace(impl_->io, context);
  stream.set_verify_callback(ssl::host_name_verification("127.0.0.1"));
  beast::get_lowest_layer(stream).expires_after(kTimeLimit);
  beast::error_code error;
  beast::get_lowest_layer(stream).connect(Loopback(port), error);
  // In TLS 1.3 the client's handshake can finish before the server has judged the client
  // certificate, so a refusal may only show in the first read afterwards.
  if (!error) stream.handshake(ssl::stream_base::client, error);
  impl_->connected = !error;
}

// Defaulted here because unique_ptr needs the complete Impl to delete it.
HttpConnection::~HttpConnection() = default;

bool HttpConnection::connected() const { return impl_->connected; }

std::string HttpConnection::PeerSerial() const {
  if (!impl_->connected || !impl_->tls) return "";
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
  X509* const peer = SSL_get1_peer_certificate(impl_->tls->native_handle());
#else
  X509* const peer = SSL_get_peer_certificate(impl_->tls->native_handle());  // OpenSSL 1.1's name, also counted
#endif
  const std::unique_ptr<X509, decltype(&X509_free)> certificate(peer, X509_free);
  return certificate ? SerialOf(certificate.get()) : "";
}

HttpAnswer HttpConnection::Request(const std::string& method, const std::string& target,
                                   const std::vector<std::pair<std::string, std::string>>& headers) {
  if (!impl_->connected) return {};
  impl_->Lowest().expires_after(kTimeLimit);
  return impl_->With([&](auto& stream) { return Exchange(stream, method, target, headers); });
}

// Writes the bytes as they are and reads nothing, so a partial or malformed request can be sent.
bool HttpConnection::Send(const std::string& bytes) {
  if (!impl_->connected) return false;
  beast::error_code error;
  impl_->With([&](auto& stream) { return boost::asio::write(stream, boost::asio::buffer(bytes), error); });
  return !error;
}

// Asynchronous, so that the stream's time limit holds (a synchronous read waits for ever).
bool HttpConnection::ClosedByServer() {
  if (!impl_->connected) return false;
  // The limit counts anew from this call; otherwise time spent since an earlier setting would
  // shorten the wait.
  impl_->Lowest().expires_after(kTimeLimit);
  char byte = 0;
  beast::error_code error;
  std::size_t got = 0;
  impl_->With([&](auto& stream) {
    stream.async_read_some(boost::asio::buffer(&byte, 1), [&](beast::error_code told, std::size_t size) {
      error = told;
      got = size;
    });
  });
  // An io_context that ran out of work stays stopped, and a second call's run would return without
  // reading. run blocks until the handler is done, which keeps the locals it captures alive.
  impl_->io.restart();
  impl_->io.run();
  // True for an orderly end or a reset. A byte from the server makes it false, and so does the
  // time limit, as the connection was then still open.
  return got == 0 && error && error != beast::error::timeout;
}

std::string CertificateSerial(const std::string& pem_file) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(pem_file.c_str(), "r"), BIO_free);
  const std::unique_ptr<X509, decltype(&X509_free)> certificate(
      file ? PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr) : nullptr, X509_free);
  if (!certificate) throw std::runtime_error(pem_file + " holds no PEM certificate");
  return SerialOf(certificate.get());
}

std::string BasicAuthorization(const std::string& user_and_password) {
  // Base64 takes four characters for every started three bytes, and EVP_EncodeBlock adds a NUL.
  // The 17 bytes of "alice:right horse" need 4 * 6 + 1 = 25; the returned size, 24, then drops the
  // NUL.
  std::string encoded(4 * ((user_and_password.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                   reinterpret_cast<const unsigned char*>(user_and_password.data()),
                                   static_cast<int>(user_and_password.size()));
  encoded.resize(static_cast<std::size_t>(size));
  return "Basic " + encoded;
}

std::string Gunzip(const std::string& compressed) {
  z_stream stream{};
  // 15 is the largest window, 32 KiB, and adding 16 makes zlib accept only the gzip wrapper.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string text;
  char buffer[64 * 1024];
  int status = Z_OK;
  // Each pass yields up to 64 KiB. Truncated or empty input ends the loop too, since inflate
  // returns Z_BUF_ERROR once it can make no progress; only Z_STREAM_END counts as whole.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    text.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("not a whole gzip stream");
  return text;
}
