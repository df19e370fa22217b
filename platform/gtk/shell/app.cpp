#include "shell/app.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtk/shell/activation.h"
#include "gtk/shell/backend.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/main_thread.h"
#include "gtk/shell/web_context.h"

namespace lrk::shell {

namespace {

struct Running {
  RunHooks hooks;
  bool set_up = false;
  std::string executable;
};

Running& running() {
  static Running state;
  return state;
}

// The process's own command line, as the system started it.
std::vector<std::string> command_line() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string::size_type start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

std::string executable_path() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

void set_default_icon(const RgbaImage& icon) {
  if (icon.pixels.size() != std::size_t{icon.width} * icon.height * 4) return;
  gtk::GBytesPtr bytes(g_bytes_new_static(icon.pixels.data(), icon.pixels.size()));
  auto pixbuf = gtk::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  gtk_window_set_default_icon(pixbuf.get());
}

void on_startup(GApplication*, gpointer) {
  gtk::mark_main_thread();
  set_default_icon(gtk::app_context().default_icon);
  // Windows are created by the setup step; keep running while they are hidden.
  g_application_hold(g_application_get_default());
  Running& state = running();
  if (state.hooks.setup) {
    if (auto done = state.hooks.setup(); !done) {
      std::fprintf(stderr, "Failed to setup app: %s\n", done.error().text.c_str());
      std::exit(101);
    }
  }
  state.set_up = true;
}

void on_activate(GApplication*, gpointer) {
  if (running().hooks.reopen) running().hooks.reopen();
}

void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer) {
  std::vector<std::string> urls;
  for (gint i = 0; i < count; ++i) {
    gtk::GCharPtr uri(g_file_get_uri(files[i]));
    if (uri) urls.emplace_back(uri.get());
  }
  if (running().hooks.open_urls) running().hooks.open_urls(urls);
}

void on_shutdown(GApplication*, gpointer) {
  if (running().hooks.exit) running().hooks.exit();
}

}  // namespace

Result<int> run_app(const AppContext& context, RunHooks hooks) {
  gtk::apply_backend_choice();
  gtk::adopt_launch_activation_token();
  gtk::set_app_context(context);
  Running& state = running();
  state.hooks = std::move(hooks);
  state.executable = executable_path();

  g_set_prgname(context.identity.product_name.c_str());
  g_set_application_name(context.identity.product_name.c_str());
  auto app = gtk::adopt(gtk_application_new(context.identity.bundle_id.c_str(),
                                            G_APPLICATION_HANDLES_OPEN));
  if (!app) return fail("'" + context.identity.bundle_id + "' is not a valid application id");
  g_signal_connect(app.get(), "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), nullptr);
  g_signal_connect(app.get(), "open", G_CALLBACK(on_open), nullptr);
  g_signal_connect(app.get(), "shutdown", G_CALLBACK(on_shutdown), nullptr);

  gtk::GErrorPtr error;
  if (!g_application_register(G_APPLICATION(app.get()), nullptr, gtk::ErrorOut(error))) {
    return fail(error ? error->message : "could not register the application");
  }

  std::vector<std::string> args = command_line();
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return g_application_run(G_APPLICATION(app.get()), static_cast<int>(args.size()), argv.data());
}

void restart_app() {
  Running& state = running();
  if (state.hooks.exit) state.hooks.exit();
  const std::string path = state.executable;
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  execv(path.c_str(), argv);
  std::fprintf(stderr, "could not restart %s\n", path.c_str());
  std::_Exit(1);
}

void quit_app() {
  g_idle_add(
      +[](gpointer) -> gboolean {
        if (GApplication* app = g_application_get_default()) {
          g_application_release(app);
          g_application_quit(app);
        }
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace lrk::shell
