// An HTTP/1.1 client for tests (Boost.Beast), plain or over TLS: one request on a new connection to
// a loopback port, or requests on a connection kept open, each whole answer within a time limit; status 0 when nothing
// listens, the TLS handshake fails or no answer came.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct HttpAnswer {
  int status = 0;  // 0 when no answer came
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

HttpAnswer HttpRequest(unsigned short port, const std::string& method, const std::string& target,
                       const std::vector<std::pair<std::string, std::string>>& headers = {});

// The same over TLS, the server's certificate checked against the CA file for 127.0.0.1.
HttpAnswer HttpsRequest(unsigned short port, const std::string& ca_file, const std::string& method,
                        const std::string& target,
                        const std::vector<std::pair<std::string, std::string>>& headers = {});

// What a TLS client brings besides the CA file it checks the server with.
struct TlsClient {
  std::string ca_file;
  std::string cert = {};  // its own certificate and key; none when empty
  std::string key = {};
  int max_version = 0;  // the highest TLS version it speaks (TLS1_2_VERSION, say); 0: any
};
HttpAnswer HttpsRequest(unsigned short port, const TlsClient& client, const std::string& method,
                        const std::string& target,
                        const std::vector<std::pair<std::string, std::string>>& headers = {});

// One connection kept open for requests one after another, plain or over TLS, and the certificate
// the server showed on it.
class HttpConnection {
 public:
  explicit HttpConnection(unsigned short port);  // plain HTTP
  HttpConnection(unsigned short port, const TlsClient& client);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool connected() const;  // false when nothing listens or the handshake failed
  // The server certificate's serial number in hex (CertificateSerial's form); "" when not connected
  // or plain.
  std::string PeerSerial() const;
  // Status 0 when not connected or no answer came.
  HttpAnswer Request(const std::string& method, const std::string& target,
                     const std::vector<std::pair<std::string, std::string>>& headers = {});
  // Sends the bytes as they are (a request begun, say); false when they could not be sent.
  bool Send(const std::string& bytes);
  // Whether the server closes the connection without sending anything more; waits for it (a minute
  // at most, so that a server that never closes fails the test rather than hanging it).
  bool ClosedByServer();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The serial number, in hex, of the first certificate of a PEM file; throws std::runtime_error
// when it holds none.
std::string CertificateSerial(const std::string& pem_file);

// An Authorization header's value for "user:password".
std::string BasicAuthorization(const std::string& user_and_password);

// Text compressed as gzip, decompressed; throws std::runtime_error when it is not gzip.
std::string Gunzip(const std::string& compressed);
