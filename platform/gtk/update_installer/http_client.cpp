#include "gtk/update_installer/http_client.h"

#include <libsoup/soup.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "core/program_state.h"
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
    g_main_context_push_thread_default(context_.get());
  }
  ~PrivateContext() { g_main_context_pop_thread_default(context_.get()); }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

 private:
  gtk::GMainContextPtr context_;
};

// An answer's stream, closed before it is released so that the connection is not read on.
class AnswerStream {
 public:
  explicit AnswerStream(GInputStream* stream) : stream_(adopt(stream)) {}
  ~AnswerStream() {
    if (stream_) g_input_stream_close(stream_.get(), nullptr, nullptr);
  }
  AnswerStream(const AnswerStream&) = delete;
  AnswerStream& operator=(const AnswerStream&) = delete;
  [[nodiscard]] GInputStream* get() const { return stream_.get(); }
  explicit operator bool() const { return static_cast<bool>(stream_); }

 private:
  GObjectPtr<GInputStream> stream_;
};

// Why a request was cancelled.
enum class Ended { kNo, kStopped, kDeadline };

// Cancels the request's GCancellable when its stop token is triggered or its deadline passes,
// whatever the server does: a request never outlives either. The deadline is watched by a
// thread of its own, since the blocking calls of the request serve no main context.
class RequestWatch {
 public:
  RequestWatch(const std::stop_token& stop, std::chrono::steady_clock::time_point deadline)
      : cancellable_(adopt(g_cancellable_new())),
        deadline_(deadline),
        on_stop_(stop, [this] { end(Ended::kStopped); }),
        watcher_([this](const std::stop_token& done) { watch(done); }) {}
  ~RequestWatch() {
    watcher_.request_stop();
    watcher_.join();
  }
  RequestWatch(const RequestWatch&) = delete;
  RequestWatch& operator=(const RequestWatch&) = delete;

  [[nodiscard]] GCancellable* cancellable() const { return cancellable_.get(); }
  [[nodiscard]] Ended ended() const { return ended_.load(); }
  void extend_to(std::chrono::steady_clock::time_point deadline) {
    {
      std::lock_guard lock(mutex_);
      deadline_ = deadline;
    }
    changed_.notify_all();
  }

 private:
  void end(Ended why) {
    Ended none = Ended::kNo;
    if (ended_.compare_exchange_strong(none, why)) g_cancellable_cancel(cancellable_.get());
  }
  void watch(const std::stop_token& done) {
    std::unique_lock lock(mutex_);
    while (!done.stop_requested()) {
      const auto deadline = deadline_;
      if (changed_.wait_until(lock, done, deadline, [&] { return deadline_ != deadline; }))
        continue;
      if (done.stop_requested()) return;
      if (std::chrono::steady_clock::now() >= deadline_) {
        end(Ended::kDeadline);
        return;
      }
    }
  }

  GObjectPtr<GCancellable> cancellable_;
  std::atomic<Ended> ended_{Ended::kNo};
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::chrono::steady_clock::time_point deadline_;
  std::stop_callback<std::function<void()>> on_stop_;
  std::jthread watcher_;  // last: it stops and joins before the rest goes
};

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
  HttpStatus status;
  status.status = soup_message_get_status(message);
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

// The failure text of a call that returned `error`, naming a stop or a passed deadline as such.
std::string failure_text(const GErrorPtr& error, const RequestWatch& watch,
                         std::chrono::seconds allowed) {
  switch (watch.ended()) {
    case Ended::kStopped:
      return "stopped because larkfold is quitting";
    case Ended::kDeadline:
      return "no complete answer within " + std::to_string(allowed.count()) + " s";
    case Ended::kNo:
      break;
  }
  return error_text(error);
}

// The certificates a request trusts: the system's bundle, read when the first request starts and
// released when the last one ends. libsoup's TLS connections take the TLS backend's default
// database, and the backend would otherwise build its own from the same bundle and keep it for
// the life of the process: about 4 MiB held for a check that runs once a start. Nothing else in
// this process makes TLS connections (the web views' requests run in WebKit's network process).
// Without a known bundle the backend's own default is used.
class TrustedCertificates {
 public:
  TrustedCertificates() : users_(program_state<Users>()) {
    std::lock_guard lock(users_.mutex);
    if (users_.count++ > 0) return;
    constexpr std::array kBundles = {"/etc/ssl/certs/ca-certificates.crt",  // Debian, Ubuntu
                                     "/etc/pki/tls/certs/ca-bundle.crt"};   // Fedora
    for (const char* bundle : kBundles) {
      auto database = adopt(g_tls_file_database_new(bundle, nullptr));
      if (!database) continue;
      g_tls_backend_set_default_database(g_tls_backend_get_default(), database.get());
      return;
    }
  }
  ~TrustedCertificates() {
    std::lock_guard lock(users_.mutex);
    if (--users_.count == 0) {
      g_tls_backend_set_default_database(g_tls_backend_get_default(), nullptr);
    }
  }
  TrustedCertificates(const TrustedCertificates&) = delete;
  TrustedCertificates& operator=(const TrustedCertificates&) = delete;

 private:
  // The requests under way that use the database.
  struct Users {
    std::mutex mutex;
    int count = 0;
  };
  Users& users_;
};

Result<HttpStatus> get(const HttpRequest& request, const OnStatus& on_status,
                       const OnBody& on_body) {
  const auto started = std::chrono::steady_clock::now();
  std::chrono::seconds time_allowed = request.deadline;
  RequestWatch watch(request.stop, started + time_allowed);
  PrivateContext context;
  const TrustedCertificates trusted;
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
    if (watch.ended() != Ended::kNo) return fail(failed + failure_text({}, watch, time_allowed));
    AnswerStream stream(
        soup_session_send(session.get(), message.get(), watch.cancellable(), ErrorOut(error)));
    if (!stream) return fail(failed + failure_text(error, watch, time_allowed));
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
    if (request.floor_bytes_per_second) {
      const std::uint64_t body = status.content_length.value_or(request.max_body_bytes);
      time_allowed = request.deadline + std::chrono::seconds(body / request.floor_bytes_per_second);
      watch.extend_to(started + time_allowed);
    }

    std::array<std::uint8_t, kPieceBytes> piece{};
    std::uint64_t received = 0;
    while (true) {
      const gssize n = g_input_stream_read(stream.get(), piece.data(), piece.size(),
                                           watch.cancellable(), ErrorOut(error));
      if (n < 0) return fail(failed + failure_text(error, watch, time_allowed));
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
