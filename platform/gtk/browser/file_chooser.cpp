// File pickers: <input type=file> opens the desktop's file chooser (through the portal where
// one exists) with the page's accept types as the filter.
#include <memory>
#include <vector>

#include "gtk/browser/features.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk::browser {

namespace {

// Owns one reference to the request and one to the chooser. It lives inside the response handler,
// so both stay alive until the dialog answers.
struct Picking {
  GObjectPtr<WebKitFileChooserRequest> request;
  GObjectPtr<GtkFileChooserNative> chooser;
};

// Accept turns the chosen paths into the null-terminated array that the engine expects. A size
// above 1 means at least one path besides the terminator. An accept with no files, like any other
// response, cancels the request.
void answer_chooser(GtkFileChooserNative* chooser, gint response, const Picking& picking) {
  WebKitFileChooserRequest* request = picking.request.get();
  if (response == GTK_RESPONSE_ACCEPT) {
    // The names below point into this list, so it must outlive the select_files call, which it
    // does within this branch.
    const StringListPtr files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser)));
    std::vector<const gchar*> names;
    for (GSList* f = files.get(); f; f = f->next) {
      names.push_back(static_cast<const gchar*>(f->data));
    }
    names.push_back(nullptr);
    if (names.size() > 1) {
      webkit_file_chooser_request_select_files(request, names.data());
    } else {
      webkit_file_chooser_request_cancel(request);
    }
  } else {
    webkit_file_chooser_request_cancel(request);
  }
}

// Returning TRUE tells the engine the request is handled here, so its own dialog does not open.
gboolean run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request) {
  // The toplevel is used as parent only when it is a window. A view not yet in a window gets a
  // chooser without a parent.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(multiple ? "Choose Files" : "Choose a File",
                                  GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                                  GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  // Only local files are allowed, because the answer is read back as filenames.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  // With accept types, their filter is added first and selected. "All files" lets the user choose
  // anything else.
  if (GtkFileFilter* accepted = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_filter_set_name(accepted, "Accepted files");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), accepted);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), accepted);
  }
  // The handler holds the chooser until its one answer; the chooser goes then, and the handler
  // and the request with it (a request left unanswered is cancelled by the engine).
  connect(GTK_NATIVE_DIALOG(chooser), "response", {"[browser]", "the file chooser's answer"},
          [picking = std::make_unique<Picking>(Picking{retain(request), adopt(chooser)})](
              GtkNativeDialog*, gint response) {
            // The chooser's reference moves out of picking into this local, so it is released when
            // the handler returns, while picking still holds the request.
            const auto answered = std::move(picking->chooser);
            answer_chooser(answered.get(), response, *picking);
          });
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

}  // namespace

void attach_file_chooser(WebKitWebView* view) {
  connect(view, "run-file-chooser", {"[browser]", "opening the file chooser"}, run_file_chooser);
}

}  // namespace lrk::gtk::browser
