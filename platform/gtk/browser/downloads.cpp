// Downloads: saved to the user's download folder under a safe, unused name. The engine writes
// into a private folder of larkfold's own inside the download folder; the finished file moves
// out under a name that nothing there holds, and the private folder goes whatever happens, so a
// link planted in the download folder is never written through or replaced. Only pages on the
// product's origins may download. One "[download]" line per download; a small indicator in the
// title strip while downloads run; a notification offering to open the file or its folder when one
// finishes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/browser/download_name.h"
#include "core/browser/log_url.h"
#include "core/files/private_folder.h"
#include "core/program_state.h"
#include "gtk/browser/features.h"
#include "gtk/shell/actions.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/quit_question.h"
#include "gtk/shell/window_registry.h"
#include "shell/opener.h"

namespace lrk::gtk::browser {

namespace {

struct Transfer {
  std::uint32_t id = 0;
  GObjectPtr<WebKitDownload> download;  // referenced while the transfer runs
  WebKitWebView* view = nullptr;        // the page's view, for the indicator (may be null)
  std::string url;
  std::filesystem::path folder;
  std::string name;  // the final file name, reserved while the transfer runs
  // Where the engine writes, as `name`; removed with the transfer.
  std::optional<files::PrivateFolder> scratch;
  bool failed = false;
  GtkWidget* row = nullptr;  // in the indicator's list while the transfer runs
  GtkWidget* row_label = nullptr;
  std::vector<gulong> handlers;  // on `download`, disconnected when the transfer ends
};

struct Finished {
  std::filesystem::path path;
};

struct Indicator {
  GtkWidget* button = nullptr;
  GtkWidget* label = nullptr;
  GtkWidget* list = nullptr;  // the popover's rows: running downloads first, then finished ones
  int finished_rows = 0;      // this run's finished downloads, kept in the list
};

struct State {
  std::uint32_t next_id = 1;
  std::map<std::uint32_t, Transfer> running;
  std::map<std::uint32_t, Finished> finished;  // for the notification's buttons
  std::map<WebKitWebView*, Indicator> indicators;
  gint64 last_redraw = 0;  // when an indicator was last redrawn for received data
};

State& state() {
  return program_state<State>();
}

std::string in_quotes(const std::string& text) {
  return "'" + text + "'";
}

// Reserved by a running transfer (other than `except`), or held by any entry of the folder: a
// file, a folder or a link, a dangling one too.
bool name_taken(const std::filesystem::path& folder, const std::string& name,
                const Transfer* except = nullptr) {
  for (const auto& [id, t] : state().running) {
    if (&t != except && t.folder == folder && t.name == name) return true;
  }
  return files::has_entry(folder, name);
}

}  // namespace

std::filesystem::path download_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::filesystem::path home = g_get_home_dir();
  // An unset folder, or one that is the home folder itself, means ~/Downloads.
  if (special && *special && std::filesystem::path(special) != home) return special;
  return home / "Downloads";
}

std::string unused_download_name(const std::filesystem::path& folder, const std::string& wanted) {
  return lrk::browser::unused_file_name(
      wanted, [&](const std::string& name) { return name_taken(folder, name); });
}

namespace {

// --- the indicator in the title strip ----------------------------------------------------

Indicator* indicator_of(WebKitWebView* view) {
  auto it = state().indicators.find(view);
  return it == state().indicators.end() ? nullptr : &it->second;
}

// A row in the indicator's list: the file's name and progress, and a Cancel button.
void add_row(Transfer& t) {
  Indicator* indicator = indicator_of(t.view);
  if (!indicator) return;
  t.row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  t.row_label = gtk_label_new(t.name.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(t.row_label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(t.row_label), 40);
  gtk_label_set_xalign(GTK_LABEL(t.row_label), 0);
  GtkWidget* cancel = gtk_button_new_with_mnemonic("_Cancel");
  WebKitDownload* download = t.download.get();
  connect_while(G_OBJECT(download), GTK_BUTTON(cancel), "clicked",
                {"[download]", "cancelling a download"},
                [download](GtkButton*) { webkit_download_cancel(download); });
  gtk_box_pack_start(GTK_BOX(t.row), t.row_label, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(t.row), cancel, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(indicator->list), t.row);
  gtk_box_reorder_child(GTK_BOX(indicator->list), t.row, 0);
  gtk_widget_show_all(t.row);
}

void remove_row(Transfer& t) {
  if (t.row) gtk_widget_destroy(t.row);
  t.row = nullptr;
  t.row_label = nullptr;
}

void refresh_indicator(WebKitWebView* view) {
  Indicator* indicator = indicator_of(view);
  if (!indicator) return;
  double progress_sum = 0;
  int count = 0;
  for (auto& [id, t] : state().running) {
    if (t.view != view || t.failed || !t.row) continue;
    ++count;
    const double progress = webkit_download_get_estimated_progress(t.download.get());
    progress_sum += progress;
    const std::string text = t.name + "  " + std::to_string(static_cast<int>(progress * 100)) + "%";
    gtk_label_set_text(GTK_LABEL(t.row_label), text.c_str());
  }
  if (count == 0) {
    // The finished downloads of this run stay in the list.
    gtk_label_set_text(GTK_LABEL(indicator->label), "");
    gtk_widget_set_visible(indicator->button, indicator->finished_rows > 0);
    if (indicator->finished_rows == 0) {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(indicator->button), FALSE);
    }
    return;
  }
  const int percent = static_cast<int>(progress_sum / count * 100);
  const std::string text = (count > 1 ? std::to_string(count) + " \u00b7 " : std::string()) +
                           std::to_string(percent) + "%";
  gtk_label_set_text(GTK_LABEL(indicator->label), text.c_str());
  gtk_widget_show(indicator->button);
}

void show_downloads(WebKitWebView* view) {
  auto it = state().indicators.find(view);
  if (it == state().indicators.end() || !gtk_widget_get_visible(it->second.button)) return;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(it->second.button), TRUE);
  // The first download's Cancel takes the focus, so that Enter cancels it.
  GListPtr rows(gtk_container_get_children(GTK_CONTAINER(it->second.list)));
  if (rows && GTK_IS_CONTAINER(rows->data)) {
    GListPtr parts(gtk_container_get_children(GTK_CONTAINER(rows->data)));
    if (GList* last = g_list_last(parts.get())) gtk_widget_grab_focus(GTK_WIDGET(last->data));
  }
}

// --- the notification when a download finishes --------------------------------------------

void notify_finished(std::uint32_t id, const std::string& name) {
  GApplication* app = g_application_get_default();
  if (!app) return;
  auto notification = adopt(g_notification_new("Download finished"));
  g_notification_set_body(notification.get(), name.c_str());
  g_notification_set_default_action_and_target(notification.get(), "app.download-open", "u", id);
  g_notification_add_button_with_target(notification.get(), "Open", "app.download-open", "u", id);
  g_notification_add_button_with_target(notification.get(), "Show in Folder",
                                        "app.download-show-folder", "u", id);
  const std::string notification_id = "download-" + std::to_string(id);
  g_application_send_notification(app, notification_id.c_str(), notification.get());
}

enum class OpenTarget { kFile, kFolder };

void open_finished(GVariant* parameter, OpenTarget what) {
  const bool folder = what == OpenTarget::kFolder;
  const auto it = state().finished.find(g_variant_get_uint32(parameter));
  if (it == state().finished.end()) return;
  const std::filesystem::path target = folder ? it->second.path.parent_path() : it->second.path;
  GCharPtr uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
  if (!uri) return;
  if (auto opened = shell::open_url(uri.get()); !opened) {
    std::fprintf(stderr, "[download] could not open %s: %s\n", target.c_str(),
                 opened.error().text.c_str());
  }
}

// A finished download's row: its name, Open and Show in Folder.
void add_finished_row(WebKitWebView* view, std::uint32_t id, const std::string& name) {
  Indicator* indicator = indicator_of(view);
  if (!indicator) return;
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* label = gtk_label_new(name.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  for (const auto& [text, action] : {std::pair{"Open", "app.download-open"},
                                     std::pair{"Show in Folder", "app.download-show-folder"}}) {
    GtkWidget* button = gtk_button_new_with_label(text);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
    gtk_actionable_set_action_target_value(GTK_ACTIONABLE(button), g_variant_new_uint32(id));
    gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(indicator->list), row);
  gtk_widget_show_all(row);
  ++indicator->finished_rows;
}

// --- the transfer ---------------------------------------------------------------------------

Transfer* transfer_of(gpointer data) {
  const auto id = static_cast<std::uint32_t>(GPOINTER_TO_UINT(data));
  auto it = state().running.find(id);
  return it == state().running.end() ? nullptr : &it->second;
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  Transfer* t = transfer_of(data);
  if (!t) return FALSE;
  std::error_code ec;
  std::filesystem::create_directories(t->folder, ec);
  const std::string base = lrk::browser::safe_file_name(suggested ? suggested : "");
  t->name = unused_download_name(t->folder, base);
  auto scratch = files::PrivateFolder::create(t->folder);
  if (!scratch) {
    std::fprintf(stderr, "[download] failed %s: %s\n", in_quotes(t->name).c_str(),
                 scratch.error().text.c_str());
    t->failed = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  t->scratch = std::move(*scratch);
  GCharPtr uri(g_filename_to_uri((t->scratch->path() / t->name).c_str(), nullptr, nullptr));
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  std::fprintf(stderr, "[download] started %s from %s\n", in_quotes(t->name).c_str(),
               t->url.c_str());
  add_row(*t);
  refresh_indicator(t->view);
  return TRUE;
}

void received_data(WebKitDownload*, guint64, gpointer data) {
  Transfer* t = transfer_of(data);
  if (!t) return;
  // Redraw at most a few times a second: received-data comes for every chunk.
  gint64& last = state().last_redraw;
  const gint64 now = g_get_monotonic_time();
  if (now - last < 200000) return;
  last = now;
  refresh_indicator(t->view);
}

std::string reason_of(const GError* error) {
  if (!error) return "unknown error";
  if (error->domain == WEBKIT_DOWNLOAD_ERROR &&
      error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER) {
    return "cancelled";
  }
  return error->message ? error->message : "unknown error";
}

// The private folder goes with everything the engine left in it.
void remove_scratch(Transfer& t) {
  t.scratch.reset();
}

void failed(WebKitDownload*, GError* error, gpointer data) {
  Transfer* t = transfer_of(data);
  if (!t || t->failed) return;
  t->failed = true;
  remove_scratch(*t);
  remove_row(*t);
  std::fprintf(stderr, "[download] failed %s: %s\n",
               in_quotes(t->name.empty() ? t->url : t->name).c_str(), reason_of(error).c_str());
}

// Moves the finished file out of the private folder under its reserved name, or the first free
// one after it when something took that name meanwhile; never over an existing entry.
Result<std::string> move_into_place(Transfer& t) {
  if (!t.scratch) return fail("it was not written");
  const std::filesystem::path folder = t.folder;
  return t.scratch->move_out(t.name, [&] {
    return lrk::browser::unused_file_name(
        t.name, [&](const std::string& n) { return name_taken(folder, n, &t); });
  });
}

void finished(WebKitDownload* download, gpointer data) {
  const auto id = static_cast<std::uint32_t>(GPOINTER_TO_UINT(data));
  auto it = state().running.find(id);
  if (it == state().running.end()) return;
  Transfer t = std::move(it->second);
  state().running.erase(it);
  if (!t.failed) {
    auto name = move_into_place(t);
    remove_scratch(t);
    if (name) {
      const std::uint64_t size = webkit_download_get_received_data_length(download);
      std::fprintf(stderr, "[download] finished %s (%llu bytes)\n", in_quotes(*name).c_str(),
                   static_cast<unsigned long long>(size));
      state().finished[id] = Finished{t.folder / *name};
      notify_finished(id, *name);
      add_finished_row(t.view, id, *name);
    } else {
      std::fprintf(stderr, "[download] failed %s: could not move it into place: %s\n",
                   in_quotes(t.name).c_str(), name.error().text.c_str());
    }
  }
  remove_scratch(t);
  remove_row(t);
  refresh_indicator(t.view);
  // The transfer's reference goes with `t`.
  for (const gulong handler : t.handlers) g_signal_handler_disconnect(download, handler);
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string url = uri ? uri : "";
  WebKitWebView* view = webkit_download_get_web_view(download);
  // The page that started it must be on a product origin, and so must what it downloads
  // (a blob: URL by the origin inside it); data: URLs come from the page itself.
  const bool page_ok = shows_product_page(view);
  const bool target_ok = product_origins().contains(url) || url.starts_with("data:");
  if (!page_ok || !target_ok) {
    const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
    const std::string where =
        !page_ok ? (page ? "the page " + lrk::browser::loggable_url(page) : std::string("the page"))
                 : std::string("its address");
    std::fprintf(stderr, "[download] refused %s: %s is not on the product's origins\n",
                 lrk::browser::loggable_url(url).c_str(), where.c_str());
    webkit_download_cancel(download);
    return;
  }
  const std::uint32_t id = state().next_id++;
  Transfer& t = state().running[id];
  t.id = id;
  t.download = retain(download);
  t.view = view;
  t.url = lrk::browser::loggable_url(url);
  t.folder = download_folder();
  gpointer data = GUINT_TO_POINTER(id);
  t.handlers = {
      connect(
          download, "decide-destination", {"[download]", "choosing a download's file"},
          [data](WebKitDownload* d, gchar* suggested) {
            return decide_destination(d, suggested, data);
          },
          // Without a file chosen here the download does not go anywhere else either.
          [](WebKitDownload* d, gchar*) noexcept {
            webkit_download_cancel(d);
            return TRUE;
          }),
      connect(download, "received-data", {"[download]", "a download's progress"},
              [data](WebKitDownload* d, guint64 length) { received_data(d, length, data); }),
      connect(download, "failed", {"[download]", "a failed download"},
              [data](WebKitDownload* d, GError* error) { failed(d, error, data); }),
      connect(download, "finished", {"[download]", "a finished download"},
              [data](WebKitDownload* d) { finished(d, data); })};
}

}  // namespace

void enable_downloads(WebKitWebContext* context) {
  connect(context, "download-started", {"[download]", "a new download"},
          [](WebKitWebContext* c, WebKitDownload* download) {
            download_started(c, download, nullptr);
          });
  // Quitting would delete a partial file: ask first.
  add_quit_concern([]() -> std::optional<std::string> {
    for (const auto& [id, t] : state().running) {
      if (!t.failed) return "A download is still running.";
    }
    return std::nullopt;
  });
  // A quit cancels what still runs and removes its partial file: the loop ends before the
  // engine would report the cancellation.
  add_quit_step([] {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, t] : state().running) {
      if (!t.failed) ids.push_back(id);
    }
    for (const std::uint32_t id : ids) {
      auto it = state().running.find(id);
      if (it == state().running.end()) continue;
      Transfer& t = it->second;
      t.failed = true;
      remove_scratch(t);
      std::fprintf(stderr, "[download] failed %s: cancelled at quit\n",
                   in_quotes(t.name.empty() ? t.url : t.name).c_str());
      // Last: the engine may report the cancellation at once, which ends the transfer.
      const auto download = retain(t.download.get());
      webkit_download_cancel(download.get());
    }
  });
}

void enable_download_actions(GApplication* app) {
  add_action(
      G_ACTION_MAP(app), "download-open",
      [](GVariant* parameter) { open_finished(parameter, OpenTarget::kFile); },
      G_VARIANT_TYPE_UINT32);
  add_action(
      G_ACTION_MAP(app), "download-show-folder",
      [](GVariant* parameter) { open_finished(parameter, OpenTarget::kFolder); },
      G_VARIANT_TYPE_UINT32);
}

void attach_downloads_indicator(WebKitWebView* view) {
  const auto chrome = window_chrome_of(view);
  if (!chrome || !chrome->title_strip) return;
  Indicator indicator;
  indicator.button = gtk_menu_button_new();
  gtk_widget_set_tooltip_text(indicator.button, "Downloads");
  gtk_widget_set_focus_on_click(indicator.button, FALSE);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_container_add(GTK_CONTAINER(box),
                    gtk_image_new_from_icon_name("folder-download-symbolic", GTK_ICON_SIZE_MENU));
  indicator.label = gtk_label_new("");
  gtk_container_add(GTK_CONTAINER(box), indicator.label);
  gtk_container_add(GTK_CONTAINER(indicator.button), box);
  GtkWidget* popover = gtk_popover_new(indicator.button);
  indicator.list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(indicator.list), 8);
  gtk_container_add(GTK_CONTAINER(popover), indicator.list);
  gtk_widget_show(indicator.list);
  gtk_menu_button_set_popover(GTK_MENU_BUTTON(indicator.button), popover);
  gtk_widget_show_all(box);
  gtk_widget_set_no_show_all(indicator.button, TRUE);
  gtk_header_bar_pack_end(chrome->title_strip, indicator.button);
  state().indicators[view] = indicator;
  connect(GTK_WIDGET(view), "destroy", {"[download]", "forgetting a window's downloads"},
          [view](GtkWidget*) { state().indicators.erase(view); });

  // Shift+Ctrl+Y opens the list, so that the keyboard reaches every download's Cancel.
  add_action(G_ACTION_MAP(chrome->window), "show-downloads",
             [view](GVariant*) { show_downloads(view); });
  set_accels("win.show-downloads", {"<Shift><Control>y"});
}

}  // namespace lrk::gtk::browser
