/*
 * Feeds choose_rendering_mode a table of machine facts and checks both decisions it returns, plus
 * the single log line describe makes of them. The facts are render nodes with their drivers,
 * whether the proprietary driver is loaded, and environment variables. Rows are grouped by case: a
 * GPU, no GPU or a software rasteriser, a known-bad driver stack, and the user's own WebKit
 * variables, which take over each decision separately. A second test checks which variable names
 * is_rendering_variable counts.
 */
#include "core/render/rendering_mode.h"

#include <gtest/gtest.h>

#include <string_view>

namespace lrk::render {
namespace {

// These are shared render nodes. Each pairs a node name with the driver behind it; an empty driver
// name stands for one that could not be read.
const RenderNode kIntel{"renderD128", "i915"};
const RenderNode kNvidia{"renderD128", "nvidia"};
const RenderNode kNouveau{"renderD129", "nouveau"};
// The vgem driver gives a render node with no GPU, so a machine whose only node is this one is
// treated as having no GPU.
const RenderNode kVgem{"renderD128", "vgem"};
const RenderNode kUnknownDriver{"renderD130", ""};

// One row. what names it in the failure trace, and facts is the input. acceleration and dmabuf are
// the expected decisions. line is the exact expected log text, left empty where only the general
// line checks apply.
struct Case {
  std::string_view what;
  MachineFacts facts;
  Acceleration acceleration;
  DmabufRenderer dmabuf;
  std::string_view line;
};

TEST(RenderingMode, FactsToChoice) {
  const NvidiaProprietary loaded = NvidiaProprietary::kLoaded;
  const NvidiaProprietary absent = NvidiaProprietary::kAbsent;
  // The rows fix a precedence. First, a WebKit variable for one decision wins that decision, even
  // when set to "0". Otherwise, no GPU node or a software rasteriser gives kNever and kOff.
  // Otherwise, the proprietary driver, seen either as loaded or as a node's driver, turns off only
  // the DMA-BUF renderer. For example, the proprietary driver loaded with no node still gives
  // kNever, since the no-GPU rule comes first. LIBGL_ALWAYS_SOFTWARE counts when set to "1" or
  // "Yes", but not "0" or empty. GALLIUM_DRIVER counts for llvmpipe, swrast or softpipe in any
  // case, but not for a hardware driver such as iris.
  const Case cases[] = {
      // A GPU: WebKit's default rendering.
      {"intel GPU",
       {{kIntel}, absent, {}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kWebKitDefault,
       "[render] hardware acceleration as WebKit decides (GPU render node renderD128 (i915)); "
       "DMA-BUF renderer as WebKit decides"},
      {"driver not readable counts as a GPU",
       {{kUnknownDriver}, absent, {}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kWebKitDefault,
       "[render] hardware acceleration as WebKit decides (GPU render node renderD130 (driver "
       "unknown)); DMA-BUF renderer as WebKit decides"},
      {"a GPU beside a vgem node",
       {{kVgem, kNouveau}, absent, {}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kWebKitDefault,
       ""},
      // No GPU: no compositing.
      {"no render node",
       {{}, absent, {}},
       Acceleration::kNever,
       DmabufRenderer::kOff,
       "[render] hardware acceleration never (no GPU render node in /dev/dri); DMA-BUF renderer "
       "off (nothing is composited)"},
      {"only vgem",
       {{kVgem}, absent, {}},
       Acceleration::kNever,
       DmabufRenderer::kOff,
       "[render] hardware acceleration never (render node without a GPU: renderD128 (vgem)); "
       "DMA-BUF renderer off (nothing is composited)"},
      {"Mesa forced to software",
       {{kIntel}, absent, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}},
       Acceleration::kNever,
       DmabufRenderer::kOff,
       "[render] hardware acceleration never (software rasteriser only: LIBGL_ALWAYS_SOFTWARE=1); "
       "DMA-BUF renderer off (nothing is composited)"},
      {"Mesa's true spellings",
       {{kIntel}, absent, {{"LIBGL_ALWAYS_SOFTWARE", "Yes"}}},
       Acceleration::kNever,
       DmabufRenderer::kOff,
       ""},
      {"Mesa's false spellings",
       {{kIntel}, absent, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kWebKitDefault,
       ""},
      {"empty is false for Mesa",
       {{kIntel}, absent, {{"LIBGL_ALWAYS_SOFTWARE", ""}}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kWebKitDefault,
       ""},
      {"llvmpipe",
       {{kIntel}, absent, {{"GALLIUM_DRIVER", "llvmpipe"}}},
       Acceleration::kNever,
       DmabufRenderer::kOff,
       "[render] hardware acceleration never (software rasteriser only: GALLIUM_DRIVER=llvmpipe); "
       "DMA-BUF renderer off (nothing is composited)"},
      {"softpipe in capitals",
       {{kIntel}, absent, {{"GALLIUM_DRIVER", "SOFTPIPE"}}},
       Acceleration::kNever,
       DmabufRenderer::kOff,
       ""},
      {"swrast",
       {{kIntel}, absent, {{"GALLIUM_DRIVER", "swrast"}}},
       Acceleration::kNever,
       DmabufRenderer::kOff,
       ""},
      {"a hardware gallium driver",
       {{kIntel}, absent, {{"GALLIUM_DRIVER", "iris"}}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kWebKitDefault,
       ""},
      // Known-bad stack: the DMA-BUF renderer off, compositing as usual.
      {"NVIDIA proprietary, seen in /proc",
       {{kIntel}, loaded, {}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kOff,
       "[render] hardware acceleration as WebKit decides (GPU render node renderD128 (i915)); "
       "DMA-BUF renderer off (NVIDIA proprietary driver)"},
      {"NVIDIA proprietary, seen on the node",
       {{kNvidia}, absent, {}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kOff,
       ""},
      {"nouveau is not the proprietary driver",
       {{kNouveau}, absent, {}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kWebKitDefault,
       ""},
      {"NVIDIA without its render node",
       {{}, loaded, {}},
       Acceleration::kNever,
       DmabufRenderer::kOff,
       ""},
      // The user's WebKit settings win, each decision on its own.
      {"compositing disabled by the user",
       {{kIntel}, absent, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}},
       Acceleration::kUserEnvironment,
       DmabufRenderer::kWebKitDefault,
       "[render] hardware acceleration as the environment says (WEBKIT_DISABLE_COMPOSITING_MODE "
       "set); DMA-BUF renderer as WebKit decides"},
      {"compositing forced without a GPU",
       {{}, absent, {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}}},
       Acceleration::kUserEnvironment,
       DmabufRenderer::kWebKitDefault,
       ""},
      {"\"0\" is a choice too",
       {{}, absent, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}}},
       Acceleration::kUserEnvironment,
       DmabufRenderer::kWebKitDefault,
       ""},
      {"user's CPU rendering beats llvmpipe",
       {{}, absent, {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}, {"GALLIUM_DRIVER", "llvmpipe"}}},
       Acceleration::kUserEnvironment,
       DmabufRenderer::kWebKitDefault,
       ""},
      {"user's render device",
       {{}, absent, {{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/x"}}},
       Acceleration::kUserEnvironment,
       DmabufRenderer::kWebKitDefault,
       ""},
      {"DMA-BUF forced on NVIDIA",
       {{kNvidia}, loaded, {{"WEBKIT_FORCE_DMABUF_RENDERER", "1"}}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kUserEnvironment,
       "[render] hardware acceleration as WebKit decides (GPU render node renderD128 (nvidia)); "
       "DMA-BUF renderer as the environment says (WEBKIT_FORCE_DMABUF_RENDERER set)"},
      {"DMA-BUF kept on by the user",
       {{kNvidia}, loaded, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kUserEnvironment,
       ""},
      {"DMA-BUF tuned by the user",
       {{kNvidia}, loaded, {{"WEBKIT_DMABUF_RENDERER_FORCE_SHM", "1"}}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kUserEnvironment,
       ""},
      {"DMA-BUF setting leaves the no-GPU decision",
       {{}, absent, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}},
       Acceleration::kNever,
       DmabufRenderer::kUserEnvironment,
       "[render] hardware acceleration never (no GPU render node in /dev/dri); DMA-BUF renderer "
       "as the environment says (WEBKIT_DISABLE_DMABUF_RENDERER set)"},
      {"both left to the user",
       {{kNvidia},
        loaded,
        {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}},
       Acceleration::kUserEnvironment,
       DmabufRenderer::kUserEnvironment,
       ""},
      {"unrelated WebKit settings change nothing",
       {{}, loaded, {{"WEBKIT_INSPECTOR_SERVER", "x"}}},
       Acceleration::kNever,
       DmabufRenderer::kOff,
       ""},
      // Names read from the machine cannot break the one-line log.
      {"hostile driver name",
       {{{"renderD128", "evil\n[nav] x"}}, absent, {}},
       Acceleration::kWebKitDefault,
       DmabufRenderer::kWebKitDefault,
       "[render] hardware acceleration as WebKit decides (GPU render node renderD128 "
       "(evil??nav??x)); DMA-BUF renderer as WebKit decides"},
  };
  // SCOPED_TRACE tags each failure with the row's name. Every row, even one without an expected
  // line, must yield one line that starts with the [render] tag and holds no newline.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RenderingMode mode = choose_rendering_mode(c.facts);
    EXPECT_EQ(mode.acceleration, c.acceleration);
    EXPECT_EQ(mode.dmabuf_renderer, c.dmabuf);
    const std::string line = describe(mode);
    if (!c.line.empty()) {
      EXPECT_EQ(line, c.line);
    }
    EXPECT_TRUE(line.starts_with("[render] "));
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

TEST(RenderingMode, VariablesThatCount) {
  // The WebKit and rasteriser variables both count. LIBGL_DEBUG shows that sharing a prefix is not
  // enough. The rows webkit_x and XWEBKIT_ show that the name must begin with WEBKIT_ in capitals.
  for (std::string_view name : {"WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER",
                                "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER"}) {
    EXPECT_TRUE(is_rendering_variable(name)) << name;
  }
  for (std::string_view name : {"PATH", "DISPLAY", "LIBGL_DEBUG", "webkit_x", "XWEBKIT_"}) {
    EXPECT_FALSE(is_rendering_variable(name)) << name;
  }
}

}  // namespace
}  // namespace lrk::render
