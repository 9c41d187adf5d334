// Replacing a file safely: the new contents go to a temporary file beside it, which is
// renamed over it once complete. Used for program files and for the editor's saves.
#pragma once

#include <string>

namespace orlix::convert {

// The file that a write to `path` replaces: the target of a symbolic link (so that the
// link stays), else the path itself.
std::string ResolvedTarget(const std::string& path);

// Creates a new, empty file with a unique hidden name in the folder of `target`, open
// for writing; the kernel applies the umask to mode 0666. The name fits the file
// system's limit whatever the length of the target's name. Returns the descriptor and
// sets `created`, or returns -1 (errno tells why).
int CreateTemporaryBeside(const std::string& target, std::string& created);

}  // namespace orlix::convert
