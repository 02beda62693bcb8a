// Serves the routes it is given over HTTP/1.1 (Boost.Beast), or HTTPS (client certificates too)
// and/or behind basic authentication, with the headers a web configuration asks for, on a thread of
// its own: GET or HEAD of a route's path gets what its handler makes (or its `queried`, given the
// request's query), and of a path below a route that takes them what its `below` makes,
// gzip-compressed when the client accepts it; POST of an action's path gets what the action
// replies, whenever it does; another path gets 404, another method 405. It counts its answers and
// the password checks that failed, and tells a flood of the latter in a line now and then. The guard may be replaced
// while it serves: its users and headers hold for every request from then on, its TLS for the
// connections accepted from then on. Every connection is served asynchronously under time limits,
// and their number is capped, so a slow or broken client holds up neither the program nor other
// clients; at the cap, the connection that has waited longest for a whole request (idle between
// requests, say) is closed to make room.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exporter/listen_address.h"
#include "exporter/request_counts.h"
#include "exporter/web_config.h"

namespace qiraoid {

// What one client may take of the server, and how often it tells of them.
struct ServerLimits {
  // To send a whole request: the first from the connection's start (its TLS handshake too), a next
  // one from its first byte.
  std::chrono::milliseconds request_time{std::chrono::seconds(5)};
  // A kept connection idle between an answer and the next request's first byte; longer than a
  // scrape interval, so that each scrape need not make a new connection.
  std::chrono::milliseconds idle_time{std::chrono::minutes(5)};
  std::chrono::milliseconds answer_time{std::chrono::seconds(60)};  // to take a whole page
  std::size_t header_bytes = 8 * 1024;  // a longer request header gets 431
  std::size_t connections = 32;  // open at once
  // Failed password checks are told through the guard's `tell` at most once this often, with their count.
  std::chrono::milliseconds failure_report{std::chrono::minutes(1)};
};

// An answer a route makes for a path below its own or for a query: the status code (200, 404...),
// the body, and its content type when it is not the route's (a refusal's plain text, say).
struct RoutePage {
  int status = 200;
  std::string body;
  std::string content_type = "";
};

// A path served, and what serves it.
struct Route {
  std::string path;  // "/metrics"; a request's query is not part of it
  std::string content_type;
  std::function<std::string()> handler;  // the body; called on the server's thread, once per request
  // With it, the paths below this one too ("/status/device/12"): given what follows the path and
  // its slash ("device/12"), on the server's thread, once per request.
  std::function<RoutePage(const std::string& below)> below = nullptr;
  // With it, the path itself is answered by this instead of `handler`, given the request's query
  // ("target=12", "" without one), on the server's thread, once per request.
  std::function<RoutePage(const std::string& query)> queried = nullptr;
};

// A path that takes POST, and what is done for it: `act` is called on the server's thread and
// calls its reply once, from any thread, with the answer's status code and text.
struct Action {
  using Reply = std::function<void(int status, std::string text)>;
  std::string path;
  std::function<void(Reply)> act;
};

class ExporterServer {
 public:
  // Listens at once (clients wait until Serve); throws ExporterError when the address cannot be bound.
  explicit ExporterServer(const ListenAddress& address, const ServerLimits& limits = {}, WebGuard guard = {});
  // Starts answering the routes' and actions' paths, once.
  void Serve(std::vector<Route> routes, std::vector<Action> actions = {});
  // Requests from now on are guarded by this one; connections already open keep their TLS.
  void Reguard(WebGuard guard);
  // The answers given so far by route and status code (each counted as it is sent), and the
  // requests whose credentials were refused; from any thread.
  RequestFigures Requests() const;
  // Stops listening, drops every connection and joins the thread.
  ~ExporterServer();
  ExporterServer(const ExporterServer&) = delete;
  ExporterServer& operator=(const ExporterServer&) = delete;

  unsigned short port() const;  // the port bound, when 0 was asked for
  std::string host() const;  // the address bound: "::" or "0.0.0.0" for all interfaces

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qiraoid
