// Print: Ctrl+P opens the system print dialog for the page; window.print() does the same
// through the engine's own handler. Either way a print to a file is proposed under the page's
// title in the download folder, with a name that nothing there holds yet ("Weekly plan.pdf",
// else "Weekly plan (1).pdf"), as a download would be.
#include <filesystem>
#include <string>
#include <system_error>

#include "core/browser/download_name.h"
#include "gtk/browser/features.h"
#include "gtk/shell/actions.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk::browser {

namespace {

// The name of a file printed from a page without a usable title.
constexpr const char* kUntitled = "larkfold";

// Sets the operation's file proposal; whatever else its settings hold stays.
void propose_file(WebKitPrintOperation* operation, WebKitWebView* view) {
  const std::filesystem::path folder = download_folder();
  // The dialog writes into the folder when the user prints to the file.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const char* title = webkit_web_view_get_title(view);
  const std::string name = unused_download_name(
      folder, lrk::browser::titled_file_name(title ? title : "", ".pdf", kUntitled));
  const GCharPtr uri(g_filename_to_uri((folder / name).c_str(), nullptr, nullptr));
  if (!uri) return;
  GtkPrintSettings* current = webkit_print_operation_get_print_settings(operation);
  auto settings = adopt(current ? gtk_print_settings_copy(current) : gtk_print_settings_new());
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
  webkit_print_operation_set_print_settings(operation, settings.get());
}

void print_page(WebKitWebView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  auto operation = adopt(webkit_print_operation_new(view));
  propose_file(operation.get(), view);
  webkit_print_operation_run_dialog(operation.get(),
                                    GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
}

}  // namespace

void attach_print(WebKitWebView* view) {
  // The page's window.print(): the proposal goes into the engine's operation, whose dialog then
  // runs as usual.
  connect(view, "print", {"[print]", "proposing the printed file"},
          [](WebKitWebView* page, WebKitPrintOperation* operation) -> gboolean {
            propose_file(operation, page);
            return FALSE;
          });
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!G_IS_ACTION_MAP(toplevel)) return;
  add_action(G_ACTION_MAP(toplevel), "print", [view](GVariant*) { print_page(view); });
  set_accels("win.print", {"<Control>p"});
}

}  // namespace lrk::gtk::browser
