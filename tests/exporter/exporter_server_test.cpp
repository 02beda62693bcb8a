// The exporter's server in this process, on real loopback sockets: each route is served with its
// content type, a scrape is answered however many clients sit idle or half-sent, a request header
// over the size limit is refused, a client too slow with its request is closed, and a web
// configuration's TLS, client certificates, versions, users and headers guard the page.
#include <sys/socket.h>
#include <sys/time.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include "exporter/exporter_error.h"
#include "exporter/exporter_server.h"
#include "exporter/web_config.h"
#include "tests/support/http_client.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/web_guard_files.h"

namespace qiraoid {
namespace {

// The sample ends in "} 7" and a newline, which the test of a guard changed on an open connection
// waits for as the end of the body, and it holds "qiraoid_", whose absence shows that a refusal
// carries nothing of the page. Change this text and those two checks have to change with it.
const char kPage[] = "# TYPE qiraoid_rounds_total counter\nqiraoid_rounds_total{device=\"12\"} 7\n";
const char kContentType[] = "text/plain; version=0.0.4; charset=utf-8";
// The blank line that would end the header is left out, so the server goes on waiting for the rest
// of the request.
const char kHalfRequest[] = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n";

std::vector<Route> PageRoute() {
  return {{"/metrics", kContentType, [] { return std::string(kPage); }}};
}

// Binds to port 0, so that the kernel picks a free port and tests can run side by side; port()
// tells which one was given. The server serves from construction until the object goes out of
// scope.
class Served {
 public:
  // Without a guard the server speaks plain HTTP and asks for no user. A guard is moved in, so a
  // test cannot go on using the one it passed.
  explicit Served(const ServerLimits& limits, WebGuard guard = {})
      : server_(ListenAddress{"127.0.0.1", 0}, limits, std::move(guard)) {
    server_.Serve(PageRoute());
  }
  unsigned short port() const { return server_.port(); }

 private:
  ExporterServer server_;
};

// A client socket connected to the port, that sent `text`.
class Client {
 public:
  // EXPECT is used rather than ASSERT because ASSERT returns from the function, which a
  // constructor does not allow; a failed connection is reported and the test goes on.
  Client(unsigned short port, const std::string& text) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << errno;
    // With empty text nothing is sent at all, which makes a client that connected and then stays
    // silent.
    if (!text.empty()) {
      EXPECT_EQ(::send(socket_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    }
  }
  ~Client() { ::close(socket_); }
  // A growing vector moves its clients. The source is left with -1, so its destructor closes no
  // descriptor that the new object now owns. Declaring the move also rules out copies, so each
  // descriptor keeps one owner.
  Client(Client&& other) noexcept : socket_(other.socket_) { other.socket_ = -1; }

  // Whether the server closed the connection without a word; waits for it (a minute at most, so
  // that a server that never closes fails the test rather than hanging it).
  bool ClosedByServer() const {
    timeval limit{60, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte;
    // Only an orderly end gives 0. A byte received gives 1 and the time limit gives -1, so both a
    // server that answers before closing and one that never closes make this false.
    return ::recv(socket_, &byte, 1, 0) == 0;
  }
  // Everything the server sends until it closes (a minute at most).
  std::string AnswerUntilClosed() const {
    timeval limit{60, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    char chunk[4096];
    // The minute bounds each recv, not the answer as a whole. The loop ends at the server's close
    // (0) and at a timeout or error (-1) alike, and whatever came before is returned.
    for (ssize_t got; (got = ::recv(socket_, chunk, sizeof chunk, 0)) > 0;)
      answer.append(chunk, static_cast<std::size_t>(got));
    return answer;
  }
  // Whether the connection is still open, the server having said nothing on it.
  bool StillOpen() const {
    char byte;
    return ::recv(socket_, &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

 private:
  int socket_;
};

// Covers the forms a route can take: a fixed page, a page that throws, a page with further paths
// below it, and a page made from the query. Method, path and query are then varied against them.
TEST(ExporterServer, EachRouteIsServedWithItsContentTypeAndNoOtherPath) {
  ExporterServer server(ListenAddress{"127.0.0.1", 0});
  server.Serve(
      {{"/metrics", kContentType, [] { return std::string(kPage); }},
       {"/health", "text/plain", [] { return std::string("ok\n"); }},
       {"/broken", "text/plain", []() -> std::string { throw std::runtime_error("no page"); }},
       {"/status", "text/html", [] { return std::string("all\n"); },
        [](const std::string& below) {
          // The handler gets the path after "/status/" with the query cut off:
          // "/status/device/12?x=1" arrives as "device/12". The status it returns is sent on,
          // while the content type stays the route's, also for its 404.
          return RoutePage{below == "device/12" ? 200 : 404, below + "\n"};
        }},
       {"/probe", kContentType, nullptr, nullptr, [](const std::string& query) {
          // A RoutePage without a content type takes the route's, as for target=1; the 400 names
          // its own and so overrides it. The query is put in brackets in the body so that an empty
          // one shows too, as "[]".
          return query == "target=1" ? RoutePage{200, "one\n"} : RoutePage{400, "[" + query + "]\n", "text/plain"};
        }}});
  // A HEAD row expects the status and type of the GET with an empty body. "/status/" with nothing
  // below it and "/statuses" get the list of served paths, so neither reaches the handler for
  // paths below. The text of the exception thrown by "/broken" is not sent to the client.
  const struct {
    const char* method;
    const char* target;
    int status;
    const char* content_type;
    const char* body;
  } cases[] = {
      {"GET", "/metrics", 200, kContentType, kPage},
      {"GET", "/metrics?name=x", 200, kContentType, kPage},
      {"GET", "/health", 200, "text/plain", "ok\n"},
      {"HEAD", "/health", 200, "text/plain", ""},
      {"GET", "/", 404, "text/plain; charset=utf-8",
       "only /metrics, /health, /broken, /status, /probe are served here\n"},
      {"GET", "/status", 200, "text/html", "all\n"},
      {"GET", "/status/device/12?x=1", 200, "text/html", "device/12\n"},
      {"HEAD", "/status/device/12", 200, "text/html", ""},
      {"GET", "/status/device/13", 404, "text/html", "device/13\n"},
      {"GET", "/status/", 404, "text/plain; charset=utf-8",
       "only /metrics, /health, /broken, /status, /probe are served here\n"},
      {"GET", "/statuses", 404, "text/plain; charset=utf-8",
       "only /metrics, /health, /broken, /status, /probe are served here\n"},
      {"GET", "/metrics/more", 404, "text/plain; charset=utf-8",
       "only /metrics, /health, /broken, /status, /probe are served here\n"},
      {"POST", "/metrics", 405, "text/plain; charset=utf-8", "only GET and HEAD are served\n"},
      {"GET", "/broken", 500, "text/plain; charset=utf-8", "the page could not be made\n"},
      {"GET", "/probe?target=1", 200, kContentType, "one\n"},
      {"HEAD", "/probe?target=1", 200, kContentType, ""},
      {"GET", "/probe?target=2&x=%41", 400, "text/plain", "[target=2&x=%41]\n"},  // the query as sent
      {"GET", "/probe", 400, "text/plain", "[]\n"},
      {"GET", "/probe?", 400, "text/plain", "[]\n"},
  };
  for (const auto& test : cases) {
    HttpAnswer answer = HttpRequest(server.port(), test.method, test.target);
    EXPECT_EQ(answer.status, test.status) << test.method << " " << test.target;
    EXPECT_EQ(answer.headers["content-type"], test.content_type) << test.method << " " << test.target;
    EXPECT_EQ(answer.body, test.body) << test.method << " " << test.target;
  }
}

TEST(ExporterServer, OnePathIsNamedAloneAndABoundPortIsRefused) {
  ExporterServer server(ListenAddress{"127.0.0.1", 0});
  server.Serve(PageRoute());
  // With a single route the sentence says "is", where the list of several in the test above says
  // "are".
  EXPECT_EQ(HttpRequest(server.port(), "GET", "/").body, "only /metrics is served here\n");
  const std::string port = std::to_string(server.port());
  try {
    // The port is bound in the constructor, so a port already taken is known before Serve is
    // called. The failure below is reached only if no exception comes.
    ExporterServer second(ListenAddress{"127.0.0.1", server.port()});
    ADD_FAILURE() << "a second server listens on port " << port;
  } catch (const ExporterError& error) {
    // rfind with position 0 compares the beginning only. The address must be named there, and the
    // reason that follows is left open.
    EXPECT_EQ(std::string(error.what()).rfind("cannot serve metrics on 127.0.0.1:" + port + ": ", 0), 0u)
        << error.what();
  }
}

TEST(ExporterServer, ScrapeIsAnsweredBesideTwoHundredIdleAndHalfSentConnections) {
  ServerLimits limits;
  limits.request_time = std::chrono::hours(1);  // none is closed for its time: only to make room
  const Served served(limits);
  std::vector<Client> clients;
  // Even clients send nothing and odd ones half a request, so the first is silent and the last
  // half-sent. Both kinds count as waiting for a request, and either may be closed to make room.
  for (int i = 0; i < 200; ++i) clients.emplace_back(served.port(), i % 2 == 0 ? "" : kHalfRequest);

  // This client connects after the 200 others, so if the cap is reached, the room it needs comes
  // from them, beginning with the first.
  const HttpAnswer scrape = HttpRequest(served.port(), "GET", "/metrics");
  EXPECT_EQ(scrape.status, 200);
  EXPECT_EQ(scrape.body, kPage);
  EXPECT_TRUE(clients.front().ClosedByServer()) << "the connection waiting longest was kept";
  EXPECT_TRUE(clients.back().StillOpen()) << "the connection waiting least was closed";
}

TEST(ExporterServer, RequestHeaderOverTheSizeLimitIsRefused) {
  const struct {
    std::size_t filler;  // bytes of one header field's value
    // The limit falls between the first two rows: a value of 7 KiB passes together with the other
    // fields, one of 9 KiB does not. The 60 KiB row checks that the 431 still reaches a client
    // that sends far more than the limit.
    int status;
  } cases[] = {{7 * 1024, 200}, {9 * 1024, 431}, {60 * 1024, 431}};
  const Served served(ServerLimits{});
  for (const auto& test : cases) {
    HttpAnswer answer = HttpRequest(served.port(), "GET", "/metrics", {{"X-Filler", std::string(test.filler, 'f')}});
    EXPECT_EQ(answer.status, test.status) << test.filler << " bytes";
    if (test.status == 431) {
      // The connection cannot serve another request, since what is left of the oversized header
      // would be read as the start of one.
      EXPECT_EQ(answer.headers["connection"], "close");
    }
  }
  // A refused header costs only its own connection; a new client is served as before.
  EXPECT_EQ(HttpRequest(served.port(), "GET", "/metrics").body, kPage);
}

TEST(ExporterServer, ClientTooSlowWithItsRequestIsClosed) {
  ServerLimits limits;
  limits.request_time = std::chrono::milliseconds(50);  // the test waits for it, not the other way round
  const Served served(limits);
  // Three points at which a client can stall: before the first byte, inside the request line, and
  // inside the header. ClosedByServer also requires that no error answer is sent before the close.
  for (const std::string sent : {"", "GET /metr", kHalfRequest}) {
    EXPECT_TRUE(Client(served.port(), sent).ClosedByServer()) << '"' << sent << '"';
  }
}

TEST(ExporterServer, EmptyHostListensOnAllInterfaces) {
  const struct {
    const char* text;
    const char* host;
  } addresses[] = {{":9116", ""}, {"localhost:9116", "127.0.0.1"}, {"[::1]:9116", "::1"}, {"0.0.0.0:9116", "0.0.0.0"}};
  for (const auto& address : addresses) {
    EXPECT_EQ(ListenAddressProblem(address.text), "") << address.text;
    EXPECT_EQ(ParseListenAddress(address.text).host, address.host) << address.text;
    EXPECT_EQ(ParseListenAddress(address.text).port, 9116) << address.text;
  }
  ExporterServer server(ListenAddress{"", 0});
  server.Serve(PageRoute());
  // Which of the two it is depends on whether the machine has IPv6. The request over IPv4 must
  // succeed either way, so a socket on "::" has to take IPv4 clients too.
  EXPECT_TRUE(server.host() == "::" || server.host() == "0.0.0.0") << server.host();
  EXPECT_EQ(HttpRequest(server.port(), "GET", "/metrics").body, kPage) << "not reached on 127.0.0.1";
}

TEST(ExporterServer, WebConfigurationServesHttpsToKnownUsersOnly) {
  ScratchDir dir;
  const CertificateFiles certificate = WriteSelfSignedCertificate(dir.path());
  const std::string config = dir.Write("web.yml",
                                       "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n"
                                       "basic_auth_users:\n  alice: " +
                                           BcryptHash("right horse") + "\n  bob: " + BcryptHash("staple") + "\n");
  WebGuard guard;
  // An empty list means that no problem was found and the guard is filled in. The host name given
  // here comes back as the realm in the 401 answers below. The certificate's file names are
  // relative and found beside web.yml.
  ASSERT_EQ(ReadWebConfig(config, "zrmhost", &guard), std::vector<std::string>{});
  const Served served(ServerLimits{}, std::move(guard));

  // Each password is tried with its own user and alice also with bob's, so a password that is
  // merely known to the server is not enough. Cutting 6 characters takes off "Basic ", which
  // leaves the same credentials to put behind another scheme: lower case is accepted, "Bearer" is
  // not.
  const struct {
    const char* what;
    std::string authorization;  // "" for none
    int status;
  } cases[] = {
      {"no user", "", 401},
      {"the right password", BasicAuthorization("alice:right horse"), 200},
      {"another user's password", BasicAuthorization("alice:staple"), 401},
      {"the other user", BasicAuthorization("bob:staple"), 200},
      {"a wrong password", BasicAuthorization("alice:right hors"), 401},
      {"an unknown user", BasicAuthorization("carol:right horse"), 401},
      {"no colon", BasicAuthorization("alice"), 401},
      {"the scheme in lower case", "basic " + BasicAuthorization("alice:right horse").substr(6), 200},
      {"another scheme", "Bearer " + BasicAuthorization("alice:right horse").substr(6), 401},
      {"not base64", "Basic !!!!", 401},
  };
  for (const auto& test : cases) {
    std::vector<std::pair<std::string, std::string>> headers;
    // Without credentials the header is left out altogether rather than sent empty.
    if (!test.authorization.empty()) headers.emplace_back("Authorization", test.authorization);
    HttpAnswer answer = HttpsRequest(served.port(), certificate.cert, "GET", "/metrics", headers);
    EXPECT_EQ(answer.status, test.status) << test.what;
    if (test.status == 200) {
      EXPECT_EQ(answer.body, kPage) << test.what;
    } else {
      EXPECT_EQ(answer.headers["www-authenticate"], "Basic realm=\"zrmhost\"") << test.what;
      EXPECT_EQ(answer.body.find("qiraoid_"), std::string::npos) << test.what;
    }
  }
  // The TLS port notices a request that is not TLS and answers it in plain text, so a scraper set
  // to the wrong scheme is told why instead of seeing a broken connection.
  const HttpAnswer plain = HttpRequest(served.port(), "GET", "/metrics");
  EXPECT_EQ(plain.status, 400) << "plain HTTP on the TLS port";
  EXPECT_EQ(plain.body, "Client sent an HTTP request to an HTTPS server.\n");
}

TEST(ExporterServer, AFloodOfWrongPasswordsHoldsUpNoScraperWhosePasswordIsKnown) {
  ScratchDir dir;
  const std::string config =
      dir.Write("web.yml", "basic_auth_users:\n  prometheus: " + BcryptHash("right horse", 9) + "\n");
  WebGuard guard;
  ASSERT_EQ(ReadWebConfig(config, "zrmhost", &guard), std::vector<std::string>{});
  const Served served(ServerLimits{}, std::move(guard));
  const std::vector<std::pair<std::string, std::string>> right = {
      {"Authorization", BasicAuthorization("prometheus:right horse")}};
  // This first scrape has its password checked while nothing else is waiting. From then on the
  // server knows it, and that is what lets the later scrape go ahead of the guesses.
  ASSERT_EQ(HttpRequest(served.port(), "GET", "/metrics", right).status, 200);

  std::vector<Client> guesses;
  for (int guess = 0; guess < 24; ++guess) {
    // Every guess has a password of its own, so no check can stand in for another. "Connection:
    // close" makes the server end each connection after its answer, which AnswerUntilClosed relies
    // on below.
    guesses.emplace_back(served.port(),
                         "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                         "Authorization: " +
                             BasicAuthorization("prometheus:guess " + std::to_string(guess)) + "\r\n\r\n");
  }
  const HttpAnswer scrape = HttpRequest(served.port(), "GET", "/metrics", right);
  EXPECT_EQ(scrape.status, 200);
  EXPECT_EQ(scrape.body, kPage);
  EXPECT_TRUE(std::any_of(guesses.begin(), guesses.end(), [](const Client& guess) { return guess.StillOpen(); }))
      << "the scrape waited until every guess was checked";

  int refused = 0, busy = 0;
  for (const Client& guess : guesses) {
    const std::string answer = guess.AnswerUntilClosed();
    refused += answer.rfind("HTTP/1.1 401 ", 0) == 0;
    // A 503 counts only if it also tells the client to retry after a second. One without that
    // header falls into neither count, and the sum below then comes out short.
    busy += answer.rfind("HTTP/1.1 503 ", 0) == 0 && answer.find("\r\nRetry-After: 1\r\n") != std::string::npos;
  }
  // No guess may be dropped without an answer: 401 if its password was checked, 503 if it was
  // turned away.
  EXPECT_EQ(refused + busy, static_cast<int>(guesses.size()));
  EXPECT_GT(busy, 0) << "more guesses than the checks that may wait";
}

// A server guarded by the web configuration's text, which must be good.
class Guarded {
 public:
  Guarded(const std::string& dir, const std::string& text) {
    WebGuard guard;
    const std::string config = dir + "/web.yml";
    // The stream is a temporary, closed at the end of this statement, so the text is wholly on
    // disk before ReadWebConfig opens the file. A later Guarded in the same directory overwrites
    // it.
    std::ofstream(config) << text;
    EXPECT_EQ(ReadWebConfig(config, "zrmhost", &guard), std::vector<std::string>{}) << text;
    served_.emplace(ServerLimits{}, std::move(guard));
  }
  unsigned short port() const { return served_->port(); }

 private:
  // Optional because the guard has to be read from the file before the server can be built, which
  // happens in the constructor's body.
  std::optional<Served> served_;
};

TEST(ExporterServer, EachClientAuthenticationTypeTakesTheClientsItNames) {
  ScratchDir dir;
  const CertificateFiles server = WriteSelfSignedCertificate(dir.path());
  // A null issuer makes a certificate that no other one signed. The name given becomes the file
  // clients-ca.pem that the configuration refers to.
  const CertificateFiles ca = WriteCertificate(dir.path(), "clients-ca", nullptr);
  const CertificateFiles signed_client = WriteCertificate(dir.path(), "scraper", &ca);
  const CertificateFiles stranger = WriteCertificate(dir.path(), "stranger", nullptr);  // a CA of its own
  // The order here is that of the status columns below: no certificate, one the CA signed, one it
  // did not.
  const TlsClient clients[] = {
      {server.cert}, {server.cert, signed_client.cert, signed_client.key}, {server.cert, stranger.cert, stranger.key}};
  const struct {
    const char* type;
    int status[3];  // for no certificate, one the CA signed, one it did not; 0: refused
  } cases[] = {
      {"NoClientCert", {200, 200, 200}},           {"RequestClientCert", {200, 200, 200}},
      {"RequireAnyClientCert", {0, 200, 200}},     {"VerifyClientCertIfGiven", {200, 200, 0}},
      {"RequireAndVerifyClientCert", {0, 200, 0}},
  };
  for (const auto& test : cases) {
    // RequestClientCert and RequireAnyClientCert are given the CA as well and still take the
    // stranger, so it is the type, and not the presence of a CA file, that turns checking on.
    const std::string ca_line = std::string(test.type) == "NoClientCert" ? "" : "  client_ca_file: clients-ca.pem\n";
    const Guarded guarded(dir.path(),
                          "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n"
                          "  client_auth_type: " +
                              std::string(test.type) + "\n" + ca_line);
    for (std::size_t client = 0; client < std::size(clients); ++client) {
      EXPECT_EQ(HttpsRequest(guarded.port(), clients[client], "GET", "/metrics").status, test.status[client])
          << test.type << ", client " << client;
    }
  }
}

TEST(ExporterServer, MutualTlsOnlyThroughTls13ServesTheConfiguredHeaders) {
  ScratchDir dir;
  const CertificateFiles server = WriteSelfSignedCertificate(dir.path());
  const CertificateFiles ca = WriteCertificate(dir.path(), "clients-ca", nullptr);
  const CertificateFiles client = WriteCertificate(dir.path(), "scraper", &ca);
  const Guarded guarded(dir.path(),
                        "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n"
                        "  client_auth_type: RequireAndVerifyClientCert\n  client_ca_file: clients-ca.pem\n"
                        "  min_version: TLS13\nhttp_server_config:\n  headers:\n"
                        "    X-Frame-Options: deny\n    Strict-Transport-Security: max-age=600\n");
  const TlsClient scraper{server.cert, client.cert, client.key};
  // The configured headers belong on every answer, so the 404 for an unknown path is checked along
  // with the page.
  for (const char* path : {"/metrics", "/absent"}) {
    HttpAnswer answer = HttpsRequest(guarded.port(), scraper, "GET", path);
    EXPECT_EQ(answer.status, std::string(path) == "/metrics" ? 200 : 404) << path;
    EXPECT_EQ(answer.headers["x-frame-options"], "deny") << path;
    EXPECT_EQ(answer.headers["strict-transport-security"], "max-age=600") << path;
  }
  EXPECT_EQ(HttpsRequest(guarded.port(), TlsClient{server.cert}, "GET", "/metrics").status, 0) << "no certificate";
  // A copy that keeps the good client certificate, so only the version can be the reason for the
  // refusal.
  TlsClient tls12_only = scraper;
  tls12_only.max_version = TLS1_2_VERSION;
  EXPECT_EQ(HttpsRequest(guarded.port(), tls12_only, "GET", "/metrics").status, 0) << "TLS 1.2";
}

TEST(ExporterServer, TlsVersionsAreHeldToTheirRange) {
  ScratchDir dir;
  const CertificateFiles server = WriteSelfSignedCertificate(dir.path());
  // A client maximum of 0 sets no cap. With no versions configured, TLS 1.2 is accepted. A minimum
  // of TLS13 leaves nothing in common with a client that stops at 1.2, hence status 0, while a
  // maximum of TLS12 makes an uncapped client settle for 1.2 and succeed.
  const struct {
    const char* versions;
    int client_max;
    int status;
  } cases[] = {
      {"", TLS1_2_VERSION, 200},
      {"  min_version: TLS13\n", TLS1_2_VERSION, 0},
      {"  min_version: TLS13\n", 0, 200},
      {"  max_version: TLS12\n", 0, 200},
      {"  min_version: TLS12\n  max_version: TLS12\n", TLS1_2_VERSION, 200},
  };
  for (const auto& test : cases) {
    const Guarded guarded(
        dir.path(), std::string("tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n") + test.versions);
    TlsClient client{server.cert};
    client.max_version = test.client_max;
    EXPECT_EQ(HttpsRequest(guarded.port(), client, "GET", "/metrics").status, test.status)
        << test.versions << " against a client up to " << test.client_max;
  }
}

}  // namespace
}  // namespace qiraoid

namespace qiraoid {
namespace {

// The replies the server's action handed over, for a test to give when it likes.
class HeldReplies {
 public:
  // The action only stores its reply and returns, which leaves the request unanswered until the
  // test calls that reply. It captures this object, so the object must be declared before the
  // server and outlive it.
  Action Hold(const std::string& path) {
    return {path, [this](Action::Reply reply) {
              std::lock_guard<std::mutex> lock(mutex_);
              replies_.push_back(std::move(reply));
              changed_.notify_all();
            }};
  }
  // Gives the replies in the order the requests came, and blocks until there is one. Its return
  // therefore proves that a request has reached the action.
  Action::Reply Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !replies_.empty(); });
    Action::Reply reply = std::move(replies_.front());
    replies_.erase(replies_.begin());
    return reply;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Action::Reply> replies_;
};

TEST(ExporterServer, AnActionIsAnsweredWhenItsReplyComesAndALateReplyFindsNothing) {
  HeldReplies held;
  // Optional so that the test can end the server midway; the port is copied out because it is
  // still needed by the lambda on another thread.
  std::optional<ExporterServer> server(std::in_place, ListenAddress{"127.0.0.1", 0});
  const unsigned short port = server->port();
  server->Serve(PageRoute(), {held.Hold("/-/reload")});

  // The POST blocks until the action's reply is given, so it needs a thread of its own while this
  // one asks for the page.
  auto answer = std::async(std::launch::async, [port] { return HttpRequest(port, "POST", "/-/reload"); });
  const Action::Reply reply = held.Next();
  EXPECT_EQ(HttpRequest(port, "GET", "/metrics").status, 200) << "the page is served while an action waits";
  // The reply is given from a thread that is neither the test's nor the server's, since an action
  // may finish anywhere.
  std::thread([&reply] { reply(500, "it went wrong\n"); }).join();
  const HttpAnswer answered = answer.get();
  EXPECT_EQ(answered.status, 500);
  EXPECT_EQ(answered.body, "it went wrong\n");

  // An action takes POST alone and says so in Allow; a page, the other way round, refuses POST.
  HttpAnswer get = HttpRequest(port, "GET", "/-/reload");
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.headers["allow"], "POST");
  EXPECT_EQ(HttpRequest(port, "POST", "/metrics").status, 405);

  // A reply given after the server ended touches nothing of it.
  const Client waiting(port, "POST /-/reload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
  // Waiting for the reply makes sure that the request is in the action's hands before the server
  // ends. Otherwise the reset could come before the request was read.
  const Action::Reply late = held.Next();
  server.reset();
  late(200, "too late\n");
  EXPECT_TRUE(waiting.ClosedByServer());
}

// What the server sent on a connection until a whole answer holding `end` came.
std::string AnswerUpTo(int socket, const std::string& end) {
  std::string answer;
  char chunk[4096];
  // The connection stays open after an answer, so its end has to be known by its text. The whole
  // answer is searched each time, because the text may be split between two reads. It should be
  // the last of the body, or what follows it is left for the next call.
  while (answer.find(end) == std::string::npos) {
    const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(got));
  }
  return answer;
}

TEST(ExporterServer, ANewGuardsUsersHoldForEveryRequestFromThenOnOnOpenConnectionsToo) {
  ScratchDir dir;
  WebGuard users;
  ASSERT_EQ(ReadWebConfig(dir.Write("web.yml", "basic_auth_users:\n  alice: " + BcryptHash("right horse") + "\n"),
                          "zrmhost", &users),
            std::vector<std::string>{});
  ExporterServer server(ListenAddress{"127.0.0.1", 0});
  server.Serve(PageRoute());
  // A plain socket rather than HttpRequest, so that one connection lasts from before the change of
  // guard until after it.
  const int open = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(open, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(::send(open, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  EXPECT_EQ(AnswerUpTo(open, "} 7\n").rfind("HTTP/1.1 200 ", 0), 0u);

  // The server began without a guard and goes on listening on the same port; only the guard is
  // replaced.
  server.Reguard(std::move(users));
  EXPECT_EQ(HttpRequest(server.port(), "GET", "/metrics").status, 401);
  EXPECT_EQ(HttpRequest(server.port(), "GET", "/metrics", {{"Authorization", BasicAuthorization("alice:right horse")}})
                .status,
            200);
  // The same bytes on the same connection that brought 200 before now bring 401, so users are
  // checked for each request and not once when a client connects.
  ASSERT_EQ(::send(open, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  EXPECT_EQ(AnswerUpTo(open, "needed\n").rfind("HTTP/1.1 401 ", 0), 0u) << "a connection opened before is guarded too";
  ::close(open);
}

}  // namespace
}  // namespace qiraoid
