// Permission requests. Pages on the product's origins get a clear question naming the origin
// and what it asks for (Allow / Deny); the answer is remembered per origin and kind in
// permissions.json. Pages anywhere else are denied without a question. Notifications are
// granted to the product's origins without asking (see notifications.cpp).
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/browser/remembered_answers.h"
#include "core/program_state.h"
#include "gtk/browser/config_files.h"
#include "gtk/browser/features.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk::browser {

namespace {

using lrk::browser::Answer;
using lrk::browser::PermissionAnswers;

constexpr const char* kFileName = "permissions.json";

// The answers the user chose to keep, read from their file on first use.
struct Remembered {
  PermissionAnswers answers = PermissionAnswers::parse(read_config_file(kFileName).value_or(""));
};

PermissionAnswers& answers() {
  return program_state<Remembered>().answers;
}

struct Kind {
  std::vector<std::string> keys;  // what is remembered ("camera", "microphone", ...)
  std::string wording;            // "use your camera and microphone"
  bool ask = true;                // false: the product's origins get it without a question
};

// What a request asks for; nullopt for a request larkfold never grants.
std::optional<Kind> kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) {
      return Kind{{"screen"}, "share your screen"};
    }
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video) return Kind{{"camera", "microphone"}, "use your camera and microphone"};
    if (video) return Kind{{"camera"}, "use your camera"};
    if (audio) return Kind{{"microphone"}, "use your microphone"};
    return std::nullopt;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    return Kind{{"geolocation"}, "know your location"};
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    return Kind{{"clipboard"}, "read your clipboard"};
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    // The names of cameras and microphones: granted with either of them.
    return Kind{{"device-info"}, "see the names of your cameras and microphones"};
  }
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
    return Kind{{"pointer-lock"}, "", false};
  }
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    return Kind{{"protected-media"}, "play protected media"};
  }
  return std::nullopt;
}

const char* type_name(WebKitPermissionRequest* request) {
  return G_OBJECT_TYPE_NAME(request);
}

void decide(WebKitPermissionRequest* request, Answer answer) {
  if (answer == Answer::kAllow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

// A remembered answer for every key of `kind`: Deny when any is denied, Allow when all are
// allowed, nullopt when one is still open.
std::optional<Answer> remembered(const std::string& origin, const Kind& kind) {
  bool all_allowed = true;
  for (const auto& key : kind.keys) {
    const auto answer = answers().find(origin, key);
    if (answer == Answer::kDeny) return Answer::kDeny;
    if (!answer) all_allowed = false;
  }
  if (all_allowed) return Answer::kAllow;
  return std::nullopt;
}

struct Question {
  GObjectPtr<WebKitPermissionRequest> request;
  std::string origin;
  Kind kind;
};

void take_answer(GtkDialog* dialog, gint response, const Question* question) {
  const Answer answer = response == GTK_RESPONSE_ACCEPT ? Answer::kAllow : Answer::kDeny;
  // Closing the dialog without an answer denies this request but remembers nothing.
  if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT) {
    for (const auto& key : question->kind.keys) {
      answers().remember(question->origin, key, answer);
    }
    // Saved into the file as it is now: answers that another larkfold instance saved since this
    // one read it stay, and this instance learns them too.
    update_config_file(kFileName, [origin = question->origin, keys = question->kind.keys,
                                   answer](const std::optional<std::string>& current) {
      auto merged = PermissionAnswers::parse(current.value_or(""));
      for (const auto& key : keys) merged.remember(origin, key, answer);
      answers() = merged;
      return merged.serialize();
    });
  }
  std::fprintf(stderr, "[permissions] %s: %s %s\n", question->origin.c_str(),
               answer == Answer::kAllow ? "allowed to" : "denied to",
               question->kind.wording.c_str());
  decide(question->request.get(), answer);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void ask(WebKitWebView* view, WebKitPermissionRequest* request, const std::string& origin,
         Kind kind) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", (origin + " wants to " + kind.wording).c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                           "larkfold remembers your answer for this site.");
  gtk_window_set_title(GTK_WINDOW(dialog), "larkfold");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Deny", GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Allow", GTK_RESPONSE_ACCEPT);
  // Enter and Escape deny: nothing is granted by a stray key press.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  // The question goes with the dialog: a request left unanswered (the answer failed) is released
  // then, and the engine denies it.
  connect(
      GTK_DIALOG(dialog), "response", {"[permission]", "a permission answer"},
      [question = std::make_unique<Question>(Question{retain(request), origin, std::move(kind)})](
          GtkDialog* d, gint response) { take_answer(d, response, question.get()); });
  gtk_window_present(GTK_WINDOW(dialog));
}

gboolean permission_request(WebKitWebView* view, WebKitPermissionRequest* request) {
  // Notifications are handled in notifications.cpp.
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  const char* uri = webkit_web_view_get_uri(view);
  const auto origin = lrk::browser::origin_of(uri ? uri : "");
  const auto kind = kind_of(request);
  if (!origin || !shows_product_page(view) || !kind) {
    std::fprintf(stderr, "[permissions] denied %s from %s without asking\n", type_name(request),
                 origin ? origin->c_str() : "a page off the product's origins");
    webkit_permission_request_deny(request);
    return TRUE;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    // Device names go with an allowed camera or microphone; there is no question of their own.
    const bool media = answers().find(*origin, "camera") == Answer::kAllow ||
                       answers().find(*origin, "microphone") == Answer::kAllow;
    decide(request, media ? Answer::kAllow : Answer::kDeny);
    return TRUE;
  }
  if (!kind->ask) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  if (const auto answer = remembered(*origin, *kind)) {
    decide(request, *answer);
    return TRUE;
  }
  ask(view, request, *origin, *kind);
  return TRUE;
}

}  // namespace

const lrk::browser::PermissionAnswers& remembered_answers() {
  return answers();
}

void remember_answer(const std::string& origin, const std::string& kind, Answer answer) {
  answers().remember(origin, kind, answer);
  update_config_file(kFileName, [origin, kind, answer](const std::optional<std::string>& current) {
    auto merged = PermissionAnswers::parse(current.value_or(""));
    merged.remember(origin, kind, answer);
    answers() = merged;
    return merged.serialize();
  });
}

void attach_permissions(WebKitWebView* view) {
  connect(view, "permission-request", {"[permission]", "a permission request"}, permission_request);
}

}  // namespace lrk::gtk::browser
