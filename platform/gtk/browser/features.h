#pragma once
// The browser features, one file each; browser.cpp attaches them to every web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "core/browser/product_origin.h"
#include "core/browser/remembered_answers.h"

namespace lrk::gtk::browser {

// The product's origins, fixed when the features are enabled.
const lrk::browser::ProductOrigins& product_origins();

// The answers remembered in permissions.json, shared by every question that remembers one, and
// remembering one more: merged into the file as it is now, keeping what another larkfold
// instance saved meanwhile.
const lrk::browser::PermissionAnswers& remembered_answers();
void remember_answer(const std::string& origin, const std::string& kind,
                     lrk::browser::Answer answer);

// The user's download folder (~/Downloads when none is set), and `wanted` or the first free
// "stem (n).ext" after it there: a name that no entry of the folder and no running download
// holds.
[[nodiscard]] std::filesystem::path download_folder();
[[nodiscard]] std::string unused_download_name(const std::filesystem::path& folder,
                                               const std::string& wanted);

// Whether the page that `view` shows now is on a product origin.
[[nodiscard]] bool shows_product_page(WebKitWebView* view);

// Context-wide parts (once).
void enable_downloads(WebKitWebContext* context);
void enable_notification_permissions(WebKitWebContext* context);
void enable_notification_actions(GApplication* app);
void enable_download_actions(GApplication* app);

// Per web view parts.
void attach_downloads_indicator(WebKitWebView* view);
void attach_recovery(WebKitWebView* view);
void attach_permissions(WebKitWebView* view);
void attach_notifications(WebKitWebView* view);
void attach_zoom(WebKitWebView* view);
void attach_find_bar(WebKitWebView* view);
void attach_history(WebKitWebView* view);
void attach_print(WebKitWebView* view);
void attach_context_menu(WebKitWebView* view);
void attach_file_chooser(WebKitWebView* view);
// Images and files that the user pastes or drops on a product page, which the engine does not
// hand over itself.
void attach_paste_files(WebKitWebView* view);
void attach_drop_files(WebKitWebView* view);
// Spelling in the user's languages, from the first pause in typing into a web view: a window
// nobody types in never loads the dictionaries.
void attach_spelling(WebKitWebView* view);

// Sets the accelerators of a window action on the application, leaving others alone.
void set_accels(const char* action, std::initializer_list<const char*> accels);

}  // namespace lrk::gtk::browser
