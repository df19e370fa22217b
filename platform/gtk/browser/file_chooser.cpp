// File pickers: <input type=file> opens the desktop's file chooser (through the portal where
// one exists) with the page's accept types as the filter.
#include <vector>

#include "core/guarded.h"
#include "gtk/browser/features.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk::browser {

namespace {

struct Picking {
  GObjectPtr<WebKitFileChooserRequest> request;
  GObjectPtr<GtkFileChooserNative> chooser;
};

void answer_chooser(GtkNativeDialog*, gint response, gpointer data) {
  auto* picking = static_cast<Picking*>(data);
  WebKitFileChooserRequest* request = picking->request.get();
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(picking->chooser.get()));
    std::vector<const gchar*> names;
    for (GSList* f = files; f; f = f->next) names.push_back(static_cast<const gchar*>(f->data));
    names.push_back(nullptr);
    if (names.size() > 1) {
      webkit_file_chooser_request_select_files(request, names.data());
    } else {
      webkit_file_chooser_request_cancel(request);
    }
    g_slist_free_full(files, g_free);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  delete picking;
}

void on_response(GtkNativeDialog* arg0, gint response, gpointer data) noexcept {
  guarded("[browser]", "the file chooser's answer", [&] { answer_chooser(arg0, response, data); });
}

gboolean run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(multiple ? "Choose Files" : "Choose a File",
                                  GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                                  GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  if (GtkFileFilter* accepted = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_filter_set_name(accepted, "Accepted files");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), accepted);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), accepted);
  }
  auto* picking = new Picking{retain(request), adopt(chooser)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), picking);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                             gpointer arg2) noexcept {
  return guarded(
      "[browser]", "opening the file chooser",
      [&] { return run_file_chooser(view, request, arg2); }, FALSE);
}

}  // namespace

void attach_file_chooser(WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

}  // namespace lrk::gtk::browser
