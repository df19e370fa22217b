#pragma once
// Saving a file under its folder's lock from the main thread without ever waiting for the lock:
// while another process holds it, the change waits in memory and the main loop tries again a
// little later, so the window keeps answering. Main thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lrk::gtk::browser {

// What a change makes of the file's current text (nullopt: no file, or none readable).
using FileUpdate = std::function<std::string(const std::optional<std::string>& current)>;

// Changes `path` with `update` under its folder's lock (files::update_file_locked). While the
// lock is busy the change waits, and so does every later change of the same file, behind it:
// once the lock is free they are made together, in the order they came, so an older change never
// overwrites a newer one. The first wait says so in one "[browser] ..." line; a change that
// still waits when the application ends gets a last short try. A change that fails for another
// reason is dropped with "[browser] could not save ...".
void save_locked(const std::filesystem::path& path, FileUpdate update);

}  // namespace lrk::gtk::browser
