#pragma once
// A folder of larkfold's own inside a folder that others may write (the download folder): made
// with a fresh unguessable name and mode 0700, held open from the start, and removed with
// everything in it when the object goes, whatever happened. What is written there cannot be
// redirected by a link that someone plants in the outer folder, and a finished file leaves it
// only under a name that nothing in the outer folder holds.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace lrk::files {

// Whether `folder` holds an entry named `name` of any kind: a file, a folder, a link (a
// dangling one too). Links are not followed.
[[nodiscard]] bool has_entry(const std::filesystem::path& folder, std::string_view name);

class PrivateFolder {
 public:
  // A new folder ".larkfold-XXXXXX" inside `parent` (which must exist).
  [[nodiscard]] static Result<PrivateFolder> create(const std::filesystem::path& parent);

  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  // The folder's path, for whoever writes into it.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  // Moves the regular file `name` out of this folder into the parent, under the name `choose`
  // gives. The move never replaces an entry of the parent: when one appeared under the chosen
  // name meanwhile, `choose` is asked again. Returns the name the file got.
  [[nodiscard]] Result<std::string> move_out(std::string_view name,
                                             const std::function<std::string()>& choose);

 private:
  PrivateFolder(int parent_fd, int fd, std::string name, std::filesystem::path path);
  void remove() noexcept;

  int parent_fd_ = -1;
  int fd_ = -1;
  std::string name_;  // in the parent
  std::filesystem::path path_;
};

}  // namespace lrk::files
