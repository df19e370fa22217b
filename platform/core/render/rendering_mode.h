#pragma once
// How the web views draw, decided from facts about the machine before WebKit starts any of its
// processes. WebKit's default (accelerated compositing through OpenGL, frames handed to the
// window as DMA-BUF buffers) is the fast path on a working GPU; elsewhere it costs dearly or
// draws nothing:
// - with no GPU, Mesa's software rasteriser and LLVM are loaded into the web process just to
//   composite: half a second more before the first frame and tens of MiB more memory than
//   drawing without compositing;
// - on a few graphics stacks the DMA-BUF renderer leaves the window blank.
// Without compositing the DMA-BUF renderer has nothing to carry and is turned off, so that no
// EGL display is made in this process either.
// The user's own WebKit environment settings always win over both decisions.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lrk::render {

// A DRM render node (/dev/dri/renderD*) and the kernel driver of its device ("i915", "amdgpu",
// "nvidia"...; empty when it could not be read).
struct RenderNode {
  std::string name;
  std::string driver;
};

enum class NvidiaProprietary { kAbsent, kLoaded };  // /proc/driver/nvidia exists

// What the machine says, read cheaply (no GL context is made to learn it).
struct MachineFacts {
  std::vector<RenderNode> render_nodes;
  NvidiaProprietary nvidia = NvidiaProprietary::kAbsent;
  // The process environment's variables for which is_rendering_variable() holds, as set.
  std::map<std::string, std::string, std::less<>> environment;
};

// Whether a variable of the environment takes part in the decision: Mesa's software switches
// and WebKit's own variables.
[[nodiscard]] bool is_rendering_variable(std::string_view name);

enum class Acceleration {
  kWebKitDefault,  // WebKit decides (on demand)
  kNever,          // hardware acceleration policy NEVER: no compositing, no GL in the web process
  kUserEnvironment,
};

enum class DmabufRenderer {
  kWebKitDefault,
  kOff,  // WEBKIT_DISABLE_DMABUF_RENDERER=1 in the process environment
  kUserEnvironment,
};

struct RenderingMode {
  Acceleration acceleration = Acceleration::kWebKitDefault;
  DmabufRenderer dmabuf_renderer = DmabufRenderer::kWebKitDefault;
  std::string acceleration_reason;
  std::string dmabuf_reason;
};

[[nodiscard]] RenderingMode choose_rendering_mode(const MachineFacts& facts);

// The one "[render] ..." line that says what was chosen and why.
[[nodiscard]] std::string describe(const RenderingMode& mode);

}  // namespace lrk::render
