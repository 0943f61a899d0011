// Where the Linux layer of the one-instance handshake keeps its lock and its socket:
// a folder of the user's own that nobody else can enter, or make before them.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace components {

// Whether `path` is a folder (not a link) owned by this user with no access for
// anybody else.
bool is_private_folder(const std::string& path);

// $XDG_RUNTIME_DIR when it is such a folder; otherwise "<identifier>-<user id>" in the
// user's cache folder under their home ($XDG_CACHE_HOME, else ~/.cache), where no other
// user can make it first: made with mode 0700 when missing and used only when it is
// such a folder. Nothing when neither will do.
std::optional<std::string> instance_folder(std::string_view identifier);

// The path that binds and reaches the socket `name` in `folder`: the plain path when it
// fits a socket address, else the same place through the open descriptor `folder_fd`
// of the folder ("/proc/self/fd/<folder_fd>/<name>"), which any folder's length leaves
// short. Nothing when not even that fits.
std::optional<std::string> socket_path_in(std::string_view folder, std::string_view name, int folder_fd);

}  // namespace components
