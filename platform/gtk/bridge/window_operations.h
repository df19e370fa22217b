#pragma once
// The window operations of the page bridge: window.toggle_maximize, window.is_fullscreen,
// window.start_dragging (and window.close, which the policy grants to no page).
namespace lrk::gtk::bridge {

// Registers them. Called by install().
void install_window_operations();

}  // namespace lrk::gtk::bridge
