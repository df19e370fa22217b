#include "gtk/update_installer/http_client.h"

#include <libsoup/soup.h>

#include <array>
#include <exception>
#include <memory>
#include <new>

#include "core/url/url.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::update_installer {
namespace {

using gtk::adopt;
using gtk::ErrorOut;
using gtk::GErrorPtr;
using gtk::GObjectPtr;

constexpr int kMaxRedirects = 10;
constexpr std::size_t kPieceBytes = 64 * 1024;

// A main context of this request's own, the calling thread's default while the request runs, so
// that nothing of it is dispatched on the main loop or another thread.
class PrivateContext {
 public:
  PrivateContext() : context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
  }
  ~PrivateContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

 private:
  GMainContext* context_;
};

// Closes the answer's stream before it is released, so the connection is not read on.
struct StreamClose {
  void operator()(GInputStream* stream) const {
    if (!stream) return;
    g_input_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
  }
};
using StreamPtr = std::unique_ptr<GInputStream, StreamClose>;

std::string error_text(const GErrorPtr& error) {
  return error && error->message ? error->message : "unknown error";
}

bool allowed(const url::Url& url, Schemes schemes) {
  if (url.scheme() == "https") return url.has_host() && !url.hostname().empty();
  return schemes == Schemes::kHttpOrHttps && url.scheme() == "http" && url.has_host() &&
         !url.hostname().empty();
}

std::string too_large(std::uint64_t limit) {
  return "the answer is larger than the " + std::to_string(limit) + " bytes allowed";
}

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpStatus status_of(SoupMessage* message) {
  HttpStatus status{.status = soup_message_get_status(message)};
  status.reason = standard_reason_phrase(status.status);
  if (status.reason.empty()) {
    const char* phrase = soup_message_get_reason_phrase(message);
    status.reason = phrase ? phrase : "";
  }
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    const goffset length = soup_message_headers_get_content_length(headers);
    if (length >= 0) status.content_length = static_cast<std::uint64_t>(length);
  }
  return status;
}

Result<HttpStatus> get(const HttpRequest& request, const OnStatus& on_status,
                       const OnBody& on_body) {
  PrivateContext context;
  auto session =
      adopt(soup_session_new_with_options("timeout", static_cast<guint>(request.timeout.count()),
                                          "user-agent", request.user_agent.c_str(), nullptr));
  if (!session) return fail("could not start an HTTP session");
  // Bytes arrive as the server sent them: a package is checked against its signature as is.
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);

  const std::string failed = "request to " + request.url + " failed: ";
  auto target = url::Url::parse(request.url);
  if (!target || !allowed(*target, request.schemes))
    return fail(failed + (request.schemes == Schemes::kHttpsOnly ? "only https URLs are allowed"
                                                                 : "not an http or https URL"));

  for (int redirects = 0;; ++redirects) {
    auto message = adopt(soup_message_new("GET", target->href().c_str()));
    if (!message) return fail(failed + "the URL is not valid");
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    soup_message_headers_replace(headers, "Accept", request.accept.c_str());

    GErrorPtr error;
    StreamPtr stream(soup_session_send(session.get(), message.get(), nullptr, ErrorOut(error)));
    if (!stream) return fail(failed + error_text(error));
    HttpStatus status = status_of(message.get());

    if (is_redirect(status.status)) {
      const char* location = soup_message_headers_get_one(
          soup_message_get_response_headers(message.get()), "Location");
      if (location) {
        if (redirects == kMaxRedirects) return fail(failed + "too many redirects");
        auto next = url::Url::parse(location, &*target);
        if (!next || !allowed(*next, request.schemes))
          return fail(failed + "redirected to a URL that is not allowed");
        target = std::move(next);
        continue;
      }
    }

    if (on_status) {
      if (auto go_on = on_status(status); !go_on) return std::unexpected(go_on.error());
    }
    if (!status.is_success()) return status;
    // A declared length is only compared, never used to reserve memory.
    if (request.max_body_bytes && status.content_length &&
        *status.content_length > request.max_body_bytes)
      return fail(failed + too_large(request.max_body_bytes));

    std::array<std::uint8_t, kPieceBytes> piece{};
    std::uint64_t received = 0;
    while (true) {
      const gssize n =
          g_input_stream_read(stream.get(), piece.data(), piece.size(), nullptr, ErrorOut(error));
      if (n < 0) return fail(failed + error_text(error));
      if (n == 0) break;
      received += static_cast<std::uint64_t>(n);
      if (request.max_body_bytes && received > request.max_body_bytes)
        return fail(failed + too_large(request.max_body_bytes));
      if (on_body) {
        if (auto taken = on_body({piece.data(), static_cast<std::size_t>(n)}); !taken)
          return std::unexpected(taken.error());
      }
    }
    if (status.content_length && received != *status.content_length)
      return fail(failed + "the answer ended after " + std::to_string(received) + " of " +
                  std::to_string(*status.content_length) + " bytes");
    return status;
  }
}

}  // namespace

Result<HttpStatus> http_get(const HttpRequest& request, const OnStatus& on_status,
                            const OnBody& on_body) {
  // Callers' callbacks may allocate: a failure there is the request's failure, never a throw
  // out of this function.
  try {
    return get(request, on_status, on_body);
  } catch (const std::bad_alloc&) {
    return fail("request to " + request.url + " failed: out of memory");
  } catch (const std::exception& e) {
    return fail("request to " + request.url + " failed: " + e.what());
  }
}

Result<HttpReply> http_get_text(const HttpRequest& request) {
  HttpReply reply;
  auto status =
      http_get(request, {}, [&reply](std::span<const std::uint8_t> piece) -> Result<void> {
        reply.body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return {};
      });
  if (!status) return std::unexpected(status.error());
  reply.status = std::move(*status);
  return reply;
}

}  // namespace lrk::update_installer
