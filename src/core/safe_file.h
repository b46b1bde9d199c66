#pragma once
#include <optional>
#include <string>

namespace tvx {

// Writes `bytes` to `path`, through any symbolic links (a link to a file that does not exist
// yet creates it). A regular file is written into a hidden file beside it (".NAME.tvx-tmp",
// removed first when a killed save left it) and renamed into place when complete, keeping the
// old file's mode, owner and group, and the folder is synced; so a failure never leaves a
// partial file under that name nor destroys an earlier one. A file the user may not write is
// refused; one in a folder that takes no new file, one with other names (hard links) or one
// of another owner is written in place, as devices and pipes are. Returns the reason of a
// failure, or nothing on success.
std::optional<std::string> writeFileSafely(const std::string& path, const std::string& bytes);

// Creates `path` empty (or cuts an existing file to nothing) and opens it for writing: the
// descriptor, or -1 when it cannot be.
int openEmptyFile(const std::string& path);

}  // namespace tvx
