// Where the Linux layer of the one-instance handshake keeps its lock and its socket:
// a folder of the user's own that nobody else can enter.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace components {

// Whether `path` is a folder (not a link) owned by this user with no access for
// anybody else.
bool is_private_folder(const std::string& path);

// $XDG_RUNTIME_DIR when it is such a folder; otherwise "<identifier>-<user id>" in the
// system's temporary folder, made with mode 0700 when missing and used only when it
// is such a folder. Nothing when neither will do.
std::optional<std::string> instance_folder(std::string_view identifier);

}  // namespace components
