#pragma once
// HTTP GET over libsoup 3, the HTTP stack the web view already carries: the same TLS backend and
// certificate store as the pages, the desktop's proxy settings (the default GProxyResolver),
// certificates and host names verified. Each request runs on a GMainContext of its own, on the
// calling thread, never on the main loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "core/error.h"

namespace lrk::update_installer {

enum class Schemes { kHttpsOnly, kHttpOrHttps };

struct HttpRequest {
  std::string url;
  std::string accept;  // the Accept header
  std::string user_agent;
  Schemes schemes = Schemes::kHttpsOnly;  // for the URL and every redirect
  // Longest wait for a connection or for the next bytes of an answer; a server that stays
  // silent longer fails the request.
  std::chrono::seconds timeout{30};
  // The most body bytes accepted, announced or received; more fails the request.
  std::uint64_t max_body_bytes = 0;
  // The longest the whole request may take, redirects and body included, however the server
  // sends it ...
  std::chrono::seconds deadline{30};
  // ... extended, once the final answer's status is in, by the time its body takes at this
  // speed: its announced length, or max_body_bytes when none is announced (0: not extended).
  std::uint64_t floor_bytes_per_second = 0;
  // Ends the request at once, from any thread, when a stop is requested.
  std::stop_token stop;
};

// The final answer's status line and announced length, after redirects.
struct HttpStatus {
  unsigned status = 0;
  std::string reason;                           // the status's reason phrase
  std::optional<std::uint64_t> content_length;  // a valid "Content-Length", when sent
  [[nodiscard]] bool is_success() const { return status >= 200 && status <= 299; }
};

// Decides, from the final status, whether the body is read; an error ends the request.
using OnStatus = std::function<Result<void>(const HttpStatus&)>;
// Takes each received piece of a success answer's body; an error ends the request.
using OnBody = std::function<Result<void>(std::span<const std::uint8_t>)>;

// Sends the request, following up to 10 redirects (each one checked against `schemes`). For a
// success answer (2xx) the body goes piece by piece to `on_body`; other answers are returned
// without their body. A transport failure (connection, TLS, protocol, time-out, deadline, size,
// stop) is an Error; any HTTP status is a value.
[[nodiscard]] Result<HttpStatus> http_get(const HttpRequest& request, const OnStatus& on_status,
                                          const OnBody& on_body);

struct HttpReply {
  HttpStatus status;
  std::string body;  // empty unless the status is 2xx
};

// http_get with the body of a success answer collected into memory, up to max_body_bytes.
[[nodiscard]] Result<HttpReply> http_get_text(const HttpRequest& request);

// The standard reason phrase of a status ("Not Found" for 404), or empty when unknown.
[[nodiscard]] std::string standard_reason_phrase(long status);

}  // namespace lrk::update_installer
