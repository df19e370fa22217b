#pragma once
// HTTP GET over libcurl with the system's certificate store; certificates and host names verified.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace lrk::update_installer {

enum class Schemes { https_only, http_or_https };

struct HttpRequest {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string user_agent;
  Schemes schemes = Schemes::https_only;  // for the URL and every redirect
};

struct HttpReply {
  long status = 0;
  std::string reason;  // the status's reason phrase
  std::string body;
};

// Called for every received chunk with its length and the announced "Content-Length", if valid.
using ChunkCallback =
    std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;

// Sends the request and reads the whole body into memory. A transport failure (connection, TLS,
// protocol) is an Error; any HTTP status is a reply.
[[nodiscard]] Result<HttpReply> http_get(const HttpRequest& request,
                                         const ChunkCallback& on_chunk = {});

// The standard reason phrase of a status ("Not Found" for 404), or empty when unknown.
[[nodiscard]] std::string standard_reason_phrase(long status);

}  // namespace lrk::update_installer
