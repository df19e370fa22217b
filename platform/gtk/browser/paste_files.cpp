// Pasting images and files: the web engine reads the clipboard's text, markup and URI list but
// hands the page neither an image nor the files of a URI list. When the user pastes on a product
// page while the clipboard holds either, larkfold reads them itself, offers them to the page
// (carried_files.h) and then runs the engine's paste, which delivers them with its paste event.
#include <gdk/gdkkeysyms.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/browser/clipboard_offer.h"
#include "core/handle.h"
#include "core/program_state.h"
#include "gtk/browser/carried_files.h"
#include "gtk/browser/features.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/paste.h"

namespace lrk::gtk::browser {

namespace {

using lrk::browser::ClipboardOffer;

using KeyEventPtr = Handle<GdkEvent, gdk_event_free>;

// One paste that larkfold takes part in, from the key press (or the menu's Paste) to the
// engine's paste.
struct Pasting {
  GObjectPtr<WebKitWebView> view;
  ClipboardOffer offer;
  KeyEventPtr key;  // the paste key held back, none for the menu
};

// Set while a held-back paste key is handed to the web view, which then takes it as its own.
struct Replaying {
  bool now = false;
};

bool& replaying() {
  return program_state<Replaying>().now;
}

// What the clipboard offers now, learnt from its list of formats each time its owner changes: a
// key press must know at once whether larkfold takes part in its paste, and the main thread
// never waits for the clipboard's owner. A paste key that comes while the question is open
// (the owner changed just before it) waits for the answer.
struct KnownOffer {
  ClipboardOffer offer;
  unsigned asked = 0;     // the latest question; an older answer is stale
  bool answered = false;  // whether `offer` answers the latest question
  std::vector<std::unique_ptr<Pasting>> waiting;
  bool followed = false;  // whether changes of the clipboard's owner are followed
};

KnownOffer& known() {
  return program_state<KnownOffer>();
}

GtkClipboard* clipboard() {
  return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

void paste_with_offer(std::unique_ptr<Pasting> pasting);
void paste_from_menu(WebKitWebView* view);

void learn_offer() {
  known().offer = {};
  known().answered = false;
  const unsigned question = ++known().asked;
  const auto answer = callback_once({"[paste]", "reading the clipboard's formats"},
                                    [question](GtkClipboard*, GdkAtom* atoms, gint count) {
                                      if (question != known().asked) return;
                                      std::vector<std::string> formats;
                                      for (gint i = 0; i < count; ++i) {
                                        const GCharPtr name(gdk_atom_name(atoms[i]));
                                        if (name) formats.emplace_back(name.get());
                                      }
                                      known().offer = lrk::browser::clipboard_offer(formats);
                                      known().answered = true;
                                      auto waiting = std::exchange(known().waiting, {});
                                      for (auto& pasting : waiting) {
                                        pasting->offer = known().offer;
                                        paste_with_offer(std::move(pasting));
                                      }
                                    });
  gtk_clipboard_request_targets(clipboard(), answer.function, answer.data);
}

void follow_clipboard() {
  if (known().followed) return;
  known().followed = true;
  connect(clipboard(), "owner-change", {"[paste]", "following the clipboard"},
          [](GtkClipboard*, GdkEvent*) { learn_offer(); });
  learn_offer();
  set_paste_runner(paste_from_menu);
}

// Offers `files` (when there are any) and lets the paste go on. A held-back key goes to the
// page as it came: the page's keydown listeners see it first and the engine's paste follows
// unless they cancel it; the page keeps the offer for that key only. The menu's Paste runs the
// engine's paste at once and withdraws what the page did not take after it.
void paste(const Pasting& pasting, const std::vector<CarriedFile>& files) {
  WebKitWebView* view = pasting.view.get();
  if (pasting.key) {
    if (!files.empty()) offer_files(view, CarryPurpose::kPasteKey, files);
    replaying() = true;
    gtk_widget_event(GTK_WIDGET(view), pasting.key.get());
    replaying() = false;
    return;
  }
  if (!files.empty()) offer_files(view, CarryPurpose::kPaste, files);
  webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
  if (!files.empty()) withdraw_files(view);
}

std::int64_t now_ms() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  return duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void read_image(std::unique_ptr<Pasting> pasting) {
  if (!pasting->offer.image_format) return paste(*pasting, {});
  const GdkAtom target = gdk_atom_intern(pasting->offer.image_format->c_str(), FALSE);
  const auto answer = callback_once(
      {"[paste]", "reading the clipboard's image"},
      [pasting = std::shared_ptr<Pasting>(std::move(pasting))](GtkClipboard*,
                                                               GtkSelectionData* data) {
        std::vector<CarriedFile> files;
        const gint length = data ? gtk_selection_data_get_length(data) : -1;
        if (length > 0 && static_cast<std::size_t>(length) <= kMaxCarriedBytes) {
          const std::string& format = *pasting->offer.image_format;
          const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
          files.push_back({"image." + format.substr(format.find('/') + 1), format, now_ms(),
                           std::string(bytes, static_cast<std::size_t>(length))});
        }
        paste(*pasting, files);
      });
  gtk_clipboard_request_contents(clipboard(), target, answer.function, answer.data);
}

// Reads what the clipboard offers beyond text, then pastes.
void paste_with_offer(std::unique_ptr<Pasting> pasting) {
  if (!pasting->offer.uri_list) return read_image(std::move(pasting));
  const auto answer = callback_once(
      {"[paste]", "reading the clipboard's files"},
      [pasting = std::shared_ptr<Pasting>(std::move(pasting))](GtkClipboard*, gchar** uris) {
        std::vector<std::string> list;
        for (gchar** uri = uris; uri && *uri; ++uri) list.emplace_back(*uri);
        auto files = read_local_files(list);
        if (!files) {
          std::fprintf(stderr, "[paste] files not pasted: %s\n", files.error().text.c_str());
          return paste(*pasting, {});
        }
        // A URI list of web addresses only: the image beside it, if any, is what was copied.
        if (files->empty()) return read_image(std::make_unique<Pasting>(std::move(*pasting)));
        paste(*pasting, *files);
      });
  gtk_clipboard_request_uris(clipboard(), answer.function, answer.data);
}

bool is_paste_key(const GdkEventKey* event) {
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event->keyval);
  return (key == GDK_KEY_v && mods == GDK_CONTROL_MASK) ||
         (key == GDK_KEY_Insert && mods == GDK_SHIFT_MASK);
}

// Starts a paste on a product page while the clipboard holds an image or files: the page gets
// the paste key (or the menu's paste) once they are read. False, and nothing started, where the
// engine's paste alone is right.
bool begin_paste(WebKitWebView* view, const GdkEvent* key) {
  const KnownOffer& now = known();
  if ((now.answered && !now.offer.holds_more_than_text()) || !shows_product_page(view)) {
    return false;
  }
  auto pasting = std::make_unique<Pasting>(Pasting{retain(view), now.offer, {}});
  if (key) pasting->key.reset(gdk_event_copy(key));
  if (now.answered) {
    paste_with_offer(std::move(pasting));
  } else {
    known().waiting.push_back(std::move(pasting));
  }
  return true;
}

// The Edit menu's Paste.
void paste_from_menu(WebKitWebView* view) {
  if (!begin_paste(view, nullptr)) {
    webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
  }
}

}  // namespace

void attach_paste_files(WebKitWebView* view) {
  follow_clipboard();
  // Runs before the web view's own handler: a paste key that larkfold takes part in waits until
  // what the clipboard holds is read, then goes to the page as it came; every other key goes on
  // to the page at once.
  connect(GTK_WIDGET(view), "key-press-event", {"[paste]", "a paste key"},
          [](GtkWidget* widget, GdkEventKey* event) -> gboolean {
            if (replaying() || !is_paste_key(event)) return FALSE;
            return begin_paste(WEBKIT_WEB_VIEW(widget), reinterpret_cast<GdkEvent*>(event));
          });
}

}  // namespace lrk::gtk::browser
