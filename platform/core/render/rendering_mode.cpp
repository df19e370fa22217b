#include "core/render/rendering_mode.h"

#include <algorithm>
#include <array>

#include "core/text/ascii.h"

namespace lrk::render {

namespace {

// WebKit's variables that choose how pages are composited. Any of them set, with any value
// (WebKit reads "0" as a choice too), leaves the hardware acceleration policy to the user.
constexpr std::array<std::string_view, 4> kAccelerationVariables = {
    "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE",
    "WEBKIT_SKIA_ENABLE_CPU_RENDERING",  // composited, rasterised on the CPU
    "WEBKIT_WEB_RENDER_DEVICE_FILE",     // a render device named by the user
};

// WebKit's variables that choose or tune the DMA-BUF renderer.
constexpr std::array<std::string_view, 5> kDmabufVariables = {
    "WEBKIT_DISABLE_DMABUF_RENDERER",       "WEBKIT_FORCE_DMABUF_RENDERER",
    "WEBKIT_DMABUF_RENDERER_FORCE_SHM",     "WEBKIT_DMABUF_RENDERER_DISABLE_GBM",
    "WEBKIT_DMABUF_RENDERER_BUFFER_FORMAT",
};

// Mesa's software rasterisers, as GALLIUM_DRIVER names them.
constexpr std::array<std::string_view, 3> kSoftwareRasterisers = {"llvmpipe", "softpipe", "swrast"};

// Kernel drivers that make a render node without a GPU behind it: vgem shares buffers between
// processes (test and virtual machines) and cannot draw, so Mesa falls back to llvmpipe.
constexpr std::array<std::string_view, 1> kDriversWithoutGpu = {"vgem"};

// A name read from the machine, fit for the one-line log: only [A-Za-z0-9._-], at most 32 bytes.
std::string printable(std::string_view name) {
  std::string out;
  for (char c : name.substr(0, 32)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    out += plain ? c : '?';
  }
  return out.empty() ? "?" : out;
}

std::string node_list(const std::vector<RenderNode>& nodes) {
  std::string out;
  for (const RenderNode& node : nodes) {
    if (!out.empty()) out += ", ";
    out += printable(node.name);
    out +=
        " (" + (node.driver.empty() ? std::string("driver unknown") : printable(node.driver)) + ")";
  }
  return out;
}

template <std::size_t N>
std::string set_variables(const MachineFacts& facts,
                          const std::array<std::string_view, N>& variables) {
  std::string out;
  for (std::string_view name : variables) {
    if (!facts.environment.contains(name)) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

const std::string* variable(const MachineFacts& facts, std::string_view name) {
  auto it = facts.environment.find(name);
  return it == facts.environment.end() ? nullptr : &it->second;
}

// Mesa's reading of a boolean variable: "1", "true", "y" and "yes" are true.
bool mesa_true(const std::string& value) {
  const std::string v = text::ascii_lower(value);
  return v == "1" || v == "true" || v == "y" || v == "yes";
}

bool without_gpu(const RenderNode& node) {
  return std::ranges::find(kDriversWithoutGpu, node.driver) != kDriversWithoutGpu.end();
}

void decide_acceleration(const MachineFacts& facts, RenderingMode& mode) {
  if (std::string user = set_variables(facts, kAccelerationVariables); !user.empty()) {
    mode.acceleration = Acceleration::kUserEnvironment;
    mode.acceleration_reason = user + " set";
    return;
  }
  if (const std::string* v = variable(facts, "LIBGL_ALWAYS_SOFTWARE"); v && mesa_true(*v)) {
    mode.acceleration = Acceleration::kNever;
    mode.acceleration_reason = "software rasteriser only: LIBGL_ALWAYS_SOFTWARE=" + printable(*v);
    return;
  }
  if (const std::string* v = variable(facts, "GALLIUM_DRIVER")) {
    const std::string driver = text::ascii_lower(*v);
    if (std::ranges::find(kSoftwareRasterisers, driver) != kSoftwareRasterisers.end()) {
      mode.acceleration = Acceleration::kNever;
      mode.acceleration_reason = "software rasteriser only: GALLIUM_DRIVER=" + driver;
      return;
    }
  }
  if (facts.render_nodes.empty()) {
    mode.acceleration = Acceleration::kNever;
    mode.acceleration_reason = "no GPU render node in /dev/dri";
    return;
  }
  if (std::ranges::all_of(facts.render_nodes, without_gpu)) {
    mode.acceleration = Acceleration::kNever;
    mode.acceleration_reason = "render node without a GPU: " + node_list(facts.render_nodes);
    return;
  }
  mode.acceleration = Acceleration::kWebKitDefault;
  mode.acceleration_reason = "GPU render node " + node_list(facts.render_nodes);
}

// Graphics stacks on which WebKit's DMA-BUF renderer is known to leave windows blank. Kept to
// what is widely reported and not fixed by any driver release shipped with Debian 12:
// - the proprietary NVIDIA driver: since WebKitGTK made the DMA-BUF renderer its default
//   (2.42), pages stay white or flicker on it, the most reported rendering fault of WebKitGTK
//   applications. With the renderer off WebKitGTK 2.50 draws pages without accelerated
//   compositing, which shows them correctly there. (The open nouveau driver is not affected.)
void decide_dmabuf(const MachineFacts& facts, RenderingMode& mode) {
  if (std::string user = set_variables(facts, kDmabufVariables); !user.empty()) {
    mode.dmabuf_renderer = DmabufRenderer::kUserEnvironment;
    mode.dmabuf_reason = user + " set";
    return;
  }
  const bool nvidia = facts.nvidia == NvidiaProprietary::kLoaded ||
                      std::ranges::any_of(facts.render_nodes, [](const RenderNode& node) {
                        return node.driver == "nvidia";
                      });
  if (nvidia) {
    mode.dmabuf_renderer = DmabufRenderer::kOff;
    mode.dmabuf_reason = "NVIDIA proprietary driver";
    return;
  }
  // Without compositing no frame travels as a DMA-BUF buffer; left on, the renderer's check
  // alone makes an EGL display in this process, loading Mesa (and LLVM) before the first page.
  if (mode.acceleration == Acceleration::kNever) {
    mode.dmabuf_renderer = DmabufRenderer::kOff;
    mode.dmabuf_reason = "nothing is composited";
    return;
  }
  mode.dmabuf_renderer = DmabufRenderer::kWebKitDefault;
}

std::string part(std::string_view what, std::string_view verdict, const std::string& reason) {
  std::string out(what);
  out += ' ';
  out += verdict;
  if (!reason.empty()) out += " (" + reason + ")";
  return out;
}

}  // namespace

bool is_rendering_variable(std::string_view name) {
  return name.starts_with("WEBKIT_") || name == "LIBGL_ALWAYS_SOFTWARE" || name == "GALLIUM_DRIVER";
}

RenderingMode choose_rendering_mode(const MachineFacts& facts) {
  RenderingMode mode;
  decide_acceleration(facts, mode);
  decide_dmabuf(facts, mode);
  return mode;
}

std::string describe(const RenderingMode& mode) {
  std::string_view acceleration = "as WebKit decides";
  if (mode.acceleration == Acceleration::kNever) acceleration = "never";
  if (mode.acceleration == Acceleration::kUserEnvironment) {
    acceleration = "as the environment says";
  }
  std::string_view dmabuf = "as WebKit decides";
  if (mode.dmabuf_renderer == DmabufRenderer::kOff) dmabuf = "off";
  if (mode.dmabuf_renderer == DmabufRenderer::kUserEnvironment) dmabuf = "as the environment says";
  return "[render] " + part("hardware acceleration", acceleration, mode.acceleration_reason) +
         "; " + part("DMA-BUF renderer", dmabuf, mode.dmabuf_reason);
}

}  // namespace lrk::render
