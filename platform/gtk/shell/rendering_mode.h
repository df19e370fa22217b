#pragma once
// The rendering mode of larkfold's web views on this machine (see core/render/rendering_mode.h).
#include <webkit2/webkit2.h>

#include "core/render/rendering_mode.h"

namespace lrk::gtk {

// Reads the machine's facts, decides how the web views draw, puts the DMA-BUF choice into the
// process environment and logs the one "[render]" line. The first call does the work; it must
// come on the main thread before WebKit starts any of its processes (the web context calls it
// before it is made). Later calls return the same mode.
const render::RenderingMode& prepare_rendering_mode();

// Gives `settings` the decided hardware acceleration policy; a web view's settings take it
// before its first page loads.
void apply_rendering_mode(WebKitSettings* settings);

}  // namespace lrk::gtk
