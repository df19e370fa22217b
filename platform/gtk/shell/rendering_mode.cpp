#include "gtk/shell/rendering_mode.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk {

namespace {

bool is_render_node_name(std::string_view name) {
  constexpr std::string_view kPrefix = "renderD";
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) return false;
  for (char c : name.substr(kPrefix.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The kernel driver of a render node's device, from the sysfs link
// /sys/class/drm/<node>/device/driver -> .../drivers/<name>; empty when unreadable.
std::string render_node_driver(const std::string& node) {
  const std::string link = "/sys/class/drm/" + node + "/device/driver";
  GCharPtr target(g_file_read_link(link.c_str(), nullptr));
  if (!target) return {};
  GCharPtr name(g_path_get_basename(target.get()));
  return name.get();
}

// Everything here is a directory listing, a link or a variable: no GL or EGL display is made.
// Asking EGL for its renderer string would load Mesa (and LLVM for llvmpipe) into this process,
// the very cost that the no-GPU mode avoids; a render node's absence or its driver says enough.
render::MachineFacts read_machine_facts() {
  render::MachineFacts facts;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (is_render_node_name(name)) facts.render_nodes.push_back({name, render_node_driver(name)});
  }
  if (g_file_test("/proc/driver/nvidia", G_FILE_TEST_IS_DIR)) {
    facts.nvidia = render::NvidiaProprietary::kLoaded;
  }
  const StrvPtr names(g_listenv());
  for (gchar** name = names.get(); name && *name; ++name) {
    if (!render::is_rendering_variable(*name)) continue;
    if (const gchar* value = g_getenv(*name)) facts.environment.emplace(*name, value);
  }
  return facts;
}

render::RenderingMode decide() {
  render::RenderingMode mode = render::choose_rendering_mode(read_machine_facts());
  // WebKit 2.50 has no setting for the DMA-BUF renderer: it reads this variable in this process
  // when the first web view is set up and hands the environment on to its web processes.
  if (mode.dmabuf_renderer == render::DmabufRenderer::kOff) {
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
  }
  std::fprintf(stderr, "%s\n", render::describe(mode).c_str());
  return mode;
}

}  // namespace

const render::RenderingMode& prepare_rendering_mode() {
  static const render::RenderingMode mode = decide();
  return mode;
}

void apply_rendering_mode(WebKitSettings* settings) {
  if (prepare_rendering_mode().acceleration == render::Acceleration::kNever) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace lrk::gtk
