#include "exporter/exporter_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "exporter/connection_slots.h"
#include "exporter/exporter_error.h"
#include "exporter/failure_report.h"
#include "exporter/gzip_text.h"
#include "exporter/password_check.h"
#include "exporter/tls_context_source.h"
#include "threads/mutex.h"

namespace qiraoid {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

constexpr std::size_t kBodyLimit = 16 * 1024;
constexpr std::size_t kFirstRead = 4096;
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

// Whether Accept-Encoding lists gzip (or *) without q=0.
bool AcceptsGzip(beast::string_view header) {
  std::string text(header);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string coding = text.substr(start, end - start);
    start = end + 1;
    const std::size_t semicolon = coding.find(';');
    std::string name = coding.substr(0, semicolon);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "gzip" && name != "*") continue;
    const std::string parameters = semicolon == std::string::npos ? "" : coding.substr(semicolon + 1);
    const std::size_t q = parameters.find("q=");
    if (q == std::string::npos || std::strtod(parameters.c_str() + q + 2, nullptr) > 0) return true;
  }
  return false;
}

std::string PathOf(beast::string_view target) {
  const std::string text(target);
  return text.substr(0, text.find('?'));
}

std::string QueryOf(beast::string_view target) {
  const std::size_t mark = target.find('?');
  return mark == beast::string_view::npos ? std::string() : std::string(target.substr(mark + 1));
}

// The 404's text: "only /metrics is served here".
std::string OnlyServed(const std::vector<Route>& routes) {
  std::string paths;
  for (const Route& route : routes) paths += (paths.empty() ? "" : ", ") + route.path;
  return "only " + paths + (routes.size() == 1 ? " is" : " are") + " served here\n";
}

// Where an action's reply, made on any thread, is handed to the server's thread: nowhere once the
// server ends, so that a late reply touches nothing of it.
class ReplyPost {
 public:
  explicit ReplyPost(net::io_context& io) : io_(&io) {}
  void Post(std::function<void()> work) EXCLUDES(mutex_) {
    MutexLock guard(&mutex_);
    if (io_ != nullptr) net::post(*io_, std::move(work));
  }
  void Close() EXCLUDES(mutex_) {
    MutexLock guard(&mutex_);
    io_ = nullptr;
  }

 private:
  Mutex mutex_;
  net::io_context* io_ GUARDED_BY(mutex_);
};

using Guard = std::shared_ptr<const WebGuard>;

// What every connection of a server shares with it; each lives as long as the server.
struct Serving {
  const std::vector<Route>& routes;
  const std::vector<Action>& actions;
  const ServerLimits& limits;
  PasswordCheck& passwords;
  ConnectionSlots& slots;
  const std::shared_ptr<ReplyPost>& replies;
  const Guard& guard;  // the latest: its users and headers hold for every request
  RequestCounts& counts;
  const std::function<void()>& failed_check;  // counts it and tells a flood of them
};

// One client's connection over a plain or a TLS stream.
template <typename Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<net::ssl::context> tls, const Serving& serving, Guard guard)
      : tls_(std::move(tls)),
        stream_(MakeStream(std::move(socket), tls_)),
        routes_(serving.routes),
        actions_(serving.actions),
        limits_(serving.limits),
        accepted_(std::move(guard)),
        guard_(serving.guard),
        passwords_(serving.passwords),
        slots_(serving.slots),
        replies_(serving.replies),
        counts_(serving.counts),
        failed_check_(serving.failed_check),
        reply_wait_(stream_.get_executor()) {}
  ~Connection() {
    if (slot_) slots_.Gone(*slot_);
  }

  // Takes a slot, closing the connection waiting longest when all are taken; false when none was
  // to be had (every connection answering), and this one is to be dropped.
  bool TakeSlot() {
    slot_ = slots_.Open([this] { Lowest().close(); });
    return slot_.has_value();
  }

  // The TLS handshake, if any, counts in the time to send the first request. A client that speaks
  // plain HTTP to the TLS port is told so, as Go's servers tell it, rather than dropped unanswered.
  void Start() {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      Lowest().expires_after(limits_.request_time);
      beast::async_detect_ssl(Lowest(), buffer_, [self = this->shared_from_this()](beast::error_code error, bool tls) {
        if (error) return;
        if (!tls) return self->RefusePlainHttp();
        self->stream_.async_handshake(net::ssl::stream_base::server, self->buffer_.data(),
                                      [self](beast::error_code error, std::size_t used) {
                                        self->buffer_.consume(used);
                                        if (!error) self->ReadRequest();
                                      });
      });
    } else {
      ReadRequest();
    }
  }

 private:
  using Request = http::request<http::string_body>;
  enum class After { kNextRequest, kClose, kDrain };

  static Stream MakeStream(tcp::socket socket, const std::shared_ptr<net::ssl::context>& tls) {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      return Stream(std::move(socket), *tls);
    } else {
      return Stream(std::move(socket));
    }
  }

  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

  // Between requests the connection may sit idle for the idle time; a next request's time begins
  // with its first byte. A request sent before its answer came is read at once.
  void AwaitRequest() {
    if (buffer_.size() > 0) return ReadRequest();
    slots_.Waiting(*slot_);
    Lowest().expires_after(limits_.idle_time);
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = this->shared_from_this()](beast::error_code error, std::size_t got) {
                              if (error) return;
                              self->buffer_.commit(got);
                              self->ReadRequest();
                            });
  }

  // Waiting again, from the request's start: a connection idle longer is closed first to make room.
  void ReadRequest() {
    slots_.Waiting(*slot_);
    handler_ = kOtherHandler;
    parser_.emplace();
    parser_->header_limit(limits_.header_bytes);
    parser_->body_limit(kBodyLimit);
    Lowest().expires_after(limits_.request_time);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                       self->slots_.Answering(*self->slot_);
                       if (!error) return self->Answer(self->parser_->get());
                       if (error == http::error::header_limit) self->RefuseLongHeader();
                     });
  }

  void RefusePlainHttp() {
    auto response = std::make_shared<http::response<http::string_body>>(http::status::bad_request, 11);
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->body() = "Client sent an HTTP request to an HTTPS server.\n";
    response->keep_alive(false);
    response->prepare_payload();
    counts_.Answered(kOtherHandler, 400);
    Lowest().expires_after(limits_.answer_time);
    http::async_write(Lowest(), *response,
                      [self = this->shared_from_this(), response](beast::error_code error, std::size_t) {
                        if (error) return;
                        beast::error_code ignored;
                        self->Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
                        self->Drain();
                      });
  }

  void RefuseLongHeader() {
    http::response<http::string_body> response{http::status::request_header_fields_too_large, 11};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = "the request header is longer than " + std::to_string(limits_.header_bytes) + " bytes\n";
    response.prepare_payload();
    Send(std::move(response), After::kDrain);
  }

  // A password whose check must wait is answered on the server's thread once it is told. The
  // connection is handed over to that thread whole: were the checking thread to keep a reference,
  // the connection might end there, touching the server's slots from the wrong thread.
  void Answer(const Request& request) {
    handler_ = HandlerOf(PathOf(request.target()));
    const beast::string_view authorization = request[http::field::authorization];
    const std::optional<PasswordCheck::Verdict> verdict = passwords_.Check(
        {authorization.data(), authorization.size()},
        [self = this->shared_from_this()](PasswordCheck::Verdict told) mutable {
          const auto executor = self->stream_.get_executor();
          net::post(executor, [self = std::move(self), told] { self->AnswerChecked(self->parser_->get(), told); });
        });
    if (verdict) AnswerChecked(request, *verdict);
  }

  void AnswerChecked(const Request& request, PasswordCheck::Verdict verdict) {
    if (verdict == PasswordCheck::Verdict::kBusy) {
      auto response = Text(request, http::status::service_unavailable, "too many password checks wait; try again\n");
      response.set(http::field::retry_after, "1");
      return Send(std::move(response), After::kClose);
    }
    if (verdict == PasswordCheck::Verdict::kRefused) {
      if (!request[http::field::authorization].empty()) failed_check_();
      auto response = Text(request, http::status::unauthorized, "a user name and password are needed\n");
      response.set(http::field::www_authenticate, "Basic realm=\"" + guard_->realm + "\"");
      return Send(std::move(response), Next(request));
    }
    const std::string path = PathOf(request.target());
    const auto action =
        std::find_if(actions_.begin(), actions_.end(), [&path](const Action& each) { return each.path == path; });
    if (action != actions_.end()) return Act(request, *action);
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      auto response = Text(request, http::status::method_not_allowed, "only GET and HEAD are served\n");
      response.set(http::field::allow, "GET, HEAD");
      return Send(std::move(response), Next(request));
    }
    const Route* route = nullptr;
    std::string below;
    if (!FindRoute(path, &route, &below)) {
      return Send(Text(request, http::status::not_found, OnlyServed(routes_)), Next(request));
    }
    RoutePage page;
    try {
      if (route->path == path && route->queried) {
        page = route->queried(QueryOf(request.target()));
      } else if (route->path == path) {
        page.body = route->handler();
      } else {
        page = route->below(below);
      }
    } catch (const std::exception& error) {
      return Send(Text(request, http::status::internal_server_error, "the page could not be made\n"), After::kClose);
    }
    Answer(request, *route, std::move(page));
  }

  // The path of the route or action that serves the path, kOtherHandler for none: one count per
  // route, however many paths clients make up.
  std::string HandlerOf(const std::string& path) const {
    const Route* route = nullptr;
    std::string below;
    if (FindRoute(path, &route, &below)) return route->path;
    for (const Action& action : actions_) {
      if (action.path == path) return action.path;
    }
    return kOtherHandler;
  }

  // The route of that path, or the one it lies below and what follows it there.
  bool FindRoute(const std::string& path, const Route** route, std::string* below) const {
    for (const Route& each : routes_) {
      if (each.path == path) {
        *route = &each;
        return true;
      }
    }
    for (const Route& each : routes_) {
      const std::string prefix = each.path + "/";
      if (each.below && path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
        *route = &each;
        *below = path.substr(prefix.size());
        return true;
      }
    }
    return false;
  }

  void Answer(const Request& request, const Route& route, RoutePage made) {
    http::response<http::string_body> response{static_cast<http::status>(made.status), request.version()};
    response.set(http::field::content_type, made.content_type.empty() ? route.content_type : made.content_type);
    response.set(http::field::vary, "Accept-Encoding");
    std::string page = std::move(made.body);
    if (AcceptsGzip(request[http::field::accept_encoding])) {
      page = Gzip(page);
      response.set(http::field::content_encoding, "gzip");
    }
    if (request.method() == http::verb::head) {
      http::response<http::empty_body> head{response.base()};
      head.content_length(page.size());
      return Send(std::move(head), Next(request));
    }
    response.body() = std::move(page);
    response.prepare_payload();
    Send(std::move(response), Next(request));
  }

  // The reply may come from another thread, or not before the answer's time is up; the wait holds
  // the connection until one of them.
  void Act(const Request& request, const Action& action) {
    if (request.method() != http::verb::post) {
      auto response = Text(request, http::status::method_not_allowed, "only POST is served at " + action.path + "\n");
      response.set(http::field::allow, "POST");
      return Send(std::move(response), Next(request));
    }
    reply_wait_.expires_after(limits_.answer_time);
    reply_wait_.async_wait([self = this->shared_from_this()](beast::error_code error) {
      if (!error) self->Replied(503, "no answer came in time\n");
    });
    std::weak_ptr<Connection> weak = this->shared_from_this();
    action.act([replies = replies_, weak](int status, std::string text) {
      replies->Post([weak, status, text = std::move(text)] {
        const auto self = weak.lock();
        if (self && self->reply_wait_.cancel() > 0) self->Replied(status, text);
      });
    });
  }

  void Replied(int status, const std::string& text) {
    const Request& request = parser_->get();
    Send(Text(request, static_cast<http::status>(status), text), Next(request));
  }

  static After Next(const Request& request) { return request.keep_alive() ? After::kNextRequest : After::kClose; }

  static http::response<http::string_body> Text(const Request& request, http::status status, const std::string& text) {
    http::response<http::string_body> response{status, request.version()};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = text;
    response.prepare_payload();
    return response;
  }

  template <typename Body>
  void Send(http::response<Body>&& answer, After after) {
    auto response = std::make_shared<http::response<Body>>(std::move(answer));
    for (const auto& [name, value] : guard_->headers) response->set(name, value);
    response->keep_alive(after == After::kNextRequest);
    counts_.Answered(handler_, static_cast<int>(response->result_int()));
    Lowest().expires_after(limits_.answer_time);
    http::async_write(stream_, *response,
                      [self = this->shared_from_this(), response, after](beast::error_code error, std::size_t) {
                        if (error) return;
                        if (after == After::kNextRequest) return self->AwaitRequest();
                        self->EndSending(after);
                      });
  }

  // Tells the client nothing more comes: TLS's close_notify, then the socket's end of sending.
  void EndSending(After after) {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      slots_.Waiting(*slot_);  // for the client's close_notify, which may never come
      Lowest().expires_after(limits_.request_time);
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
    } else {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      if (after == After::kDrain) Drain();
    }
  }

  // Reads and drops what the client still sends, until it closes, below any TLS (a plain client on
  // the TLS port never reached it): closing with its request unread would reset the connection,
  // and the client might lose the answer. It may be closed to make room.
  void Drain() {
    slots_.Waiting(*slot_);
    Lowest().expires_after(limits_.request_time);
    Lowest().async_read_some(buffer_.prepare(4096),
                             [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                               if (!error) self->Drain();
                             });
  }

  // The context the connection began with, however often the certificate is renewed meanwhile:
  // the stream refers to it. None for plain HTTP.
  const std::shared_ptr<net::ssl::context> tls_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  const std::vector<Route>& routes_;
  const std::vector<Action>& actions_;
  const ServerLimits& limits_;
  const Guard accepted_;  // keeps the TLS context the stream was made with
  const Guard& guard_;
  PasswordCheck& passwords_;
  ConnectionSlots& slots_;
  std::shared_ptr<ReplyPost> replies_;
  RequestCounts& counts_;
  const std::function<void()>& failed_check_;
  std::string handler_ = kOtherHandler;  // what the request's answer counts under
  net::steady_timer reply_wait_;
  std::optional<ConnectionSlots::Id> slot_;
};

}  // namespace

class ExporterServer::Impl {
 public:
  Impl(const ListenAddress& address, const ServerLimits& limits, WebGuard guard)
      : limits_(limits),
        guard_(std::make_shared<const WebGuard>(std::move(guard))),
        slots_(limits.connections),
        acceptor_(io_) {
    const std::string where = "cannot serve metrics on " + address.host + ":" + std::to_string(address.port) + ": ";
    beast::error_code error;
    if (address.host.empty()) {
      // All interfaces: IPv6 and IPv4 on one socket where the system has IPv6, IPv4 alone otherwise.
      Listen(tcp::endpoint(tcp::v6(), address.port), error);
      if (error == net::error::address_family_not_supported) Listen(tcp::endpoint(tcp::v4(), address.port), error);
    } else {
      const tcp::endpoint endpoint(net::ip::make_address(address.host, error), address.port);
      if (!error) Listen(endpoint, error);
    }
    if (error == net::error::access_denied && address.port != 0 && address.port < 1024) {
      throw ExporterError(where + error.message() + " (a port below 1024 needs root or CAP_NET_BIND_SERVICE)");
    }
    if (error) throw ExporterError(where + error.message());
  }

  void Serve(std::vector<Route> routes, std::vector<Action> actions) {
    routes_ = std::move(routes);
    actions_ = std::move(actions);
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }

  void Reguard(WebGuard guard) {
    net::post(io_, [this, guard = std::make_shared<const WebGuard>(std::move(guard))] {
      guard_ = guard;
      passwords_.SetUsers(guard->users);
    });
  }

  // Failures still unreported are told as the server ends, so that none goes untold.
  ~Impl() {
    replies_->Close();
    io_.stop();
    if (thread_.joinable()) thread_.join();
    Tell(failures_.Rest(FailureReport::Clock::now()));
  }

  RequestFigures Requests() const { return counts_.Read(); }

  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  std::string host() const { return acceptor_.local_endpoint().address().to_string(); }

 private:
  void Listen(const tcp::endpoint& endpoint, beast::error_code& error) {
    acceptor_.open(endpoint.protocol(), error);
    if (!error && endpoint.protocol() == tcp::v6()) acceptor_.set_option(net::ip::v6_only(false), error);
    if (!error) acceptor_.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(net::socket_base::max_listen_connections, error);
  }

  void Accept() {
    acceptor_.async_accept(io_, [this](beast::error_code error, tcp::socket socket) {
      if (error == net::error::operation_aborted) return;
      if (error) return AcceptLater();  // out of descriptors, say: no busy loop
      if (guard_->tls) {
        Admit<TlsStream>(std::move(socket));
      } else {
        Admit<beast::tcp_stream>(std::move(socket));
      }
      Accept();
    });
  }

  // Beyond the cap one connection is closed: descriptors are the devices' too. Without
  // TCP_NODELAY, a TLS 1.3 answer waited ~40 ms behind the session tickets written just before it,
  // until the client's delayed acknowledgement of them came.
  template <typename Stream>
  void Admit(tcp::socket socket) {
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<Connection<Stream>>(
        std::move(socket), guard_->tls ? guard_->tls->Current() : nullptr, serving_, guard_);
    if (connection->TakeSlot()) connection->Start();
  }

  void FailedCheck() {
    counts_.FailedCheck();
    const std::optional<FailureReport::Clock::time_point> end = failures_.Failed(FailureReport::Clock::now());
    if (!end) return;
    report_.expires_at(*end);
    report_.async_wait([this](beast::error_code error) {
      if (!error) Tell(failures_.Due(FailureReport::Clock::now()));
    });
  }

  void Tell(const std::string& line) const {
    if (!line.empty() && guard_->tell) guard_->tell(line);
  }

  void AcceptLater() {
    retry_.expires_after(kAcceptRetry);
    retry_.async_wait([this](beast::error_code error) {
      if (!error) Accept();
    });
  }

  std::vector<Route> routes_;
  std::vector<Action> actions_;
  const ServerLimits limits_;
  Guard guard_;  // the one new connections get; replaced on the server's thread
  ConnectionSlots slots_;  // touched on the server's thread only; outlives the connections in io_
  net::io_context io_{1};
  std::shared_ptr<ReplyPost> replies_ = std::make_shared<ReplyPost>(io_);
  // Ends before io_: its checks post their verdicts there.
  PasswordCheck passwords_{guard_->users};
  RequestCounts counts_;
  FailureReport failures_{limits_.failure_report};  // touched on the server's thread only
  net::steady_timer report_{io_};
  const std::function<void()> failed_check_ = [this] { FailedCheck(); };
  const Serving serving_{routes_, actions_, limits_, passwords_, slots_, replies_, guard_, counts_, failed_check_};
  tcp::acceptor acceptor_;
  net::steady_timer retry_{io_};
  std::thread thread_;
};

ExporterServer::ExporterServer(const ListenAddress& address, const ServerLimits& limits, WebGuard guard)
    : impl_(std::make_unique<Impl>(address, limits, std::move(guard))) {}

void ExporterServer::Serve(std::vector<Route> routes, std::vector<Action> actions) {
  impl_->Serve(std::move(routes), std::move(actions));
}

void ExporterServer::Reguard(WebGuard guard) { impl_->Reguard(std::move(guard)); }

RequestFigures ExporterServer::Requests() const { return impl_->Requests(); }

ExporterServer::~ExporterServer() = default;

unsigned short ExporterServer::port() const { return impl_->port(); }

std::string ExporterServer::host() const { return impl_->host(); }

}  // namespace qiraoid
