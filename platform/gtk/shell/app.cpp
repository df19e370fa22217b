#include "shell/app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/browser/log_url.h"
#include "core/files/executable_path.h"
#include "core/program_state.h"
#include "core/url/url.h"
#include "gtk/shell/activation.h"
#include "gtk/shell/backend.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/main_thread.h"
#include "gtk/shell/quit_question.h"
#include "gtk/shell/web_context.h"
#include "shell/tasks.h"

namespace lrk::shell {

namespace {

// Replaces this process with `path`, without arguments.
[[noreturn]] void exec_or_exit(const std::string& path) {
  std::string copy = path;
  char* argv[] = {copy.data(), nullptr};
  execv(copy.c_str(), argv);
  std::fprintf(stderr, "could not restart %s\n", copy.c_str());
  std::_Exit(1);
}

struct Running {
  RunHooks hooks;
  bool set_up = false;
  std::string executable;
  StartMode mode = StartMode::kShown;
  // A background start's own activation is not a request to see the window.
  bool launch_activation_pending = false;
  // A second quit (Ctrl+Q pressed twice) finds the loop already ending.
  bool quitting = false;
};

Running& running() {
  return program_state<Running>();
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

void set_default_icon(const RgbaImage& icon) {
  if (icon.pixels.size() != std::size_t{icon.width} * icon.height * 4) return;
  gtk::GBytesPtr bytes(g_bytes_new_static(icon.pixels.data(), icon.pixels.size()));
  auto pixbuf = gtk::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  gtk_window_set_default_icon(pixbuf.get());
}

void start_up(GApplication*) {
  gtk::mark_main_thread();
  set_default_icon(gtk::app_context().default_icon);
  // Windows are created by the setup step; keep running while they are hidden.
  g_application_hold(g_application_get_default());
  Running& state = running();
  if (state.hooks.setup) {
    if (auto done = state.hooks.setup(state.mode); !done) {
      std::fprintf(stderr, "Failed to setup app: %s\n", done.error().text.c_str());
      std::exit(101);
    }
  }
  state.set_up = true;
  // Once the loop runs, the window has been shown.
  if (state.hooks.window_shown) {
    gtk::on_idle({"[app]", "the step after the window shows"},
                 [] { running().hooks.window_shown(running().executable); });
  }
}

void activate(GApplication*) {
  if (std::exchange(running().launch_activation_pending, false)) return;
  if (running().hooks.reopen) running().hooks.reopen();
}

// Whether `link` is a URL of one of larkfold's own schemes: only those are deep links. Anything
// else a launch (or the bus's Open) passes, a web address, a file or a script URL, is dropped,
// so that no other program can hand the page a URL of its choosing.
bool is_app_link(const std::string& link) {
  const auto parsed = url::Url::parse(link);
  const auto& schemes = gtk::app_context().deep_link_schemes;
  return parsed && std::ranges::find(schemes, parsed->scheme()) != schemes.end();
}

void log_ignored_link(const std::string& link) {
  constexpr std::size_t kShown = 120;
  std::string shown = browser::loggable_url(link);
  if (shown.size() > kShown) shown = shown.substr(0, kShown) + "...";
  const auto& schemes = gtk::app_context().deep_link_schemes;
  const std::string scheme = schemes.empty() ? std::string("larkfold") : schemes.front();
  std::fprintf(stderr, "[deep-link] ignored %s: not a %s: link\n", shown.c_str(), scheme.c_str());
}

void open_links(GApplication*, GFile** files, gint count, const gchar*) {
  std::vector<std::string> urls;
  for (gint i = 0; i < count; ++i) {
    gtk::GCharPtr uri(g_file_get_uri(files[i]));
    if (!uri) continue;
    std::string link(uri.get());
    if (is_app_link(link)) {
      urls.push_back(std::move(link));
    } else {
      log_ignored_link(link);
    }
  }
  if (urls.empty()) return;
  if (running().hooks.open_urls) running().hooks.open_urls(urls);
}

// A link argument ("larkfold:...") as text: bytes that are not UTF-8 become U+FFFD. A later
// launch hands its links to the running one as text, so both launches see the same link.
std::string link_as_text(std::string arg) {
  if (!g_uri_peek_scheme(arg.c_str()) || g_utf8_validate(arg.c_str(), -1, nullptr)) return arg;
  gtk::GCharPtr valid(g_utf8_make_valid(arg.c_str(), static_cast<gssize>(arg.size())));
  return valid.get();
}

// The session ending (SIGTERM, SIGHUP) or Ctrl+C in a terminal (SIGINT): larkfold quits as the
// Quit command does, but asks nothing, since nobody is there to answer.
void quit_on_signal(int number) {
  std::fprintf(stderr, "[app] SIG%s: quitting\n", sigabbrev_np(number));
  if (running().set_up) {
    gtk::quit_without_asking();
  } else if (GApplication* app = g_application_get_default()) {
    // A launch that only hands its request over has nothing to save.
    g_application_quit(app);
  }
}

// From here on these signals wait for the main loop instead of ending the process on the spot,
// so one that arrives while larkfold starts is answered as soon as the loop runs.
void watch_quit_signals() {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    const auto watch = gtk::callback(
        {"[app]", "quitting on a signal"},
        [number]() -> gboolean {
          quit_on_signal(number);
          return G_SOURCE_CONTINUE;
        },
        G_SOURCE_CONTINUE);
    g_unix_signal_add_full(G_PRIORITY_DEFAULT, number, watch.function, watch.data, watch.release);
  }
}

void hide_all_windows() {
  // A launch that handed its links to the running instance never started GTK.
  if (!running().set_up) return;
  gtk::require_main_thread("hiding the windows at quit");
  const gtk::GListPtr windows(gtk_window_list_toplevels());
  for (GList* item = windows.get(); item; item = item->next) {
    gtk_widget_hide(GTK_WIDGET(item->data));
  }
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

void shutdown(GApplication*) {
  if (running().hooks.exit) running().hooks.exit();
}

// --help and --version answer from the command line alone, before anything needs a display or
// the session bus; the exit status when one of them (or a malformed option) was given. Other
// options are left to GApplication, and the arguments that are not options are the URLs to open.
std::optional<int> answer_informational_options(const AppContext& context,
                                                const std::vector<std::string>& args,
                                                StartMode& mode) {
  gboolean help = FALSE;
  gboolean version = FALSE;
  gboolean background = FALSE;
  GOptionEntry entries[] = {
      {"help", 'h', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &help, "Show the options and exit",
       nullptr},
      {"version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &version, "Show the version and exit",
       nullptr},
      {kBackgroundOption + 2, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &background,
       "Start without showing the window (as at login); the capture "
       "shortcut brings it forward",
       nullptr},
      {}};
  const Handle<GOptionContext, g_option_context_free> options(g_option_context_new("[URL…]"));
  g_option_context_set_summary(options.get(),
                               "Opens the larkfold web app; larkfold: URLs are handed to the "
                               "running instance.");
  g_option_context_set_help_enabled(options.get(), FALSE);
  g_option_context_set_ignore_unknown_options(options.get(), TRUE);
  g_option_context_add_main_entries(options.get(), entries, nullptr);
  gchar** parsed = g_new0(gchar*, args.size() + 1);
  for (std::size_t i = 0; i < args.size(); ++i) parsed[i] = g_strdup(args[i].c_str());
  // Parsing frees the arguments it removes and keeps the array; the rest is freed here.
  const gtk::StrvPtr owned(parsed);
  gtk::GErrorPtr error;
  if (!g_option_context_parse_strv(options.get(), &parsed, gtk::ErrorOut(error))) {
    std::fprintf(stderr, "%s\n", error ? error->message : "invalid options");
    return 1;
  }
  if (help) {
    gtk::GCharPtr text(g_option_context_get_help(options.get(), TRUE, nullptr));
    std::fputs(text.get(), stdout);
    return 0;
  }
  if (version) {
    std::printf("%s %s\n", context.identity.product_name.c_str(), context.identity.version.c_str());
    return 0;
  }
  mode = background ? StartMode::kInBackground : StartMode::kShown;
  return std::nullopt;
}

}  // namespace

Result<int> run_app(const AppContext& context, RunHooks hooks) {
  gtk::set_app_context(context);
  Running& state = running();
  state.hooks = std::move(hooks);
  const auto executable = files::executable_path();
  state.executable = executable ? executable->string() : std::string();

  std::vector<std::string> args = command_line();
  // One of the program's own modes (an update's watch of its first start) ends the launch.
  if (state.hooks.own_mode) {
    if (auto end = state.hooks.own_mode(args, state.executable)) {
      if (end->replace_with) exec_or_exit(*end->replace_with);
      return end->status;
    }
  }
  if (auto status = answer_informational_options(context, args, state.mode)) return *status;
  // GApplication is handed the links alone.
  std::erase(args, std::string(kBackgroundOption));
  if (!state.executable.empty() && state.hooks.starting) state.hooks.starting(state.executable);
  watch_quit_signals();
  gtk::apply_backend_choice();
  gtk::adopt_launch_activation_token();

  g_set_prgname(context.identity.product_name.c_str());
  g_set_application_name(context.identity.product_name.c_str());
  auto app = gtk::adopt(
      gtk_application_new(context.identity.bundle_id.c_str(), G_APPLICATION_HANDLES_OPEN));
  if (!app) return fail("'" + context.identity.bundle_id + "' is not a valid application id");
  GApplication* application = G_APPLICATION(app.get());
  // A setup step that threw has left the app half made: it ends as a failed setup does.
  gtk::connect(application, "startup", {"[app]", "the setup step"}, start_up,
               [](GApplication*) noexcept { std::exit(101); });
  gtk::connect(application, "activate", {"[app]", "re-opening the window"}, activate);
  gtk::connect(application, "open", {"[deep-link]", "opening links"}, open_links);
  gtk::connect(application, "shutdown", {"[app]", "the exit step"}, shutdown);

  gtk::GErrorPtr error;
  if (!g_application_register(G_APPLICATION(app.get()), nullptr, gtk::ErrorOut(error))) {
    return fail(error ? error->message : "could not register the application");
  }
  if (state.mode == StartMode::kInBackground) {
    // larkfold already runs: a second background start has nothing to show or hand over.
    // The registration stays (the process ends at once): GApplication warns when one is dropped
    // without having run.
    if (g_application_get_is_remote(G_APPLICATION(app.get())) && args.size() == 1) {
      (void)app.release();
      return 0;
    }
    state.launch_activation_pending = true;
  }

  for (std::size_t i = 1; i < args.size(); ++i) args[i] = link_as_text(std::move(args[i]));
  // This thread runs the loop, also in a later launch that only hands its links over and never
  // runs the startup step.
  gtk::mark_main_thread();
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status =
      g_application_run(G_APPLICATION(app.get()), static_cast<int>(args.size()), argv.data());
  // The loop has ended and the window state is written: the windows go at once, while background
  // tasks are stopped and joined.
  hide_all_windows();
  return status;
}

void restart_app() {
  // The exit hook walks the windows: the restart runs on the main thread, whoever asks for it.
  run_on_main([] {
    gtk::require_main_thread("restart_app");
    Running& state = running();
    if (state.hooks.exit) state.hooks.exit();
    const std::string path = state.executable;
    // The running image itself may start again instead (it watches a just-installed version's
    // first start, and puts itself back if the new one ends before showing its window).
    if (auto arguments = state.hooks.restart_running_image ? state.hooks.restart_running_image(path)
                                                           : std::nullopt) {
      std::vector<std::string> strings{path};
      strings.insert(strings.end(), arguments->begin(), arguments->end());
      std::vector<char*> argv;
      for (auto& text : strings) argv.push_back(text.data());
      argv.push_back(nullptr);
      execv("/proc/self/exe", argv.data());
    }
    exec_or_exit(path);
  });
}

void quit_app() {
  gtk::on_idle({"[app]", "quitting"}, [] {
    if (std::exchange(running().quitting, true)) return;
    if (GApplication* app = g_application_get_default()) {
      g_application_release(app);
      g_application_quit(app);
    }
  });
}

}  // namespace lrk::shell
