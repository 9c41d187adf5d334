// Replacing a file safely: the new contents go to a temporary file beside it, which is
// renamed over it once complete, so that the file is always either the old one or the
// whole new one. Program files and the editor's saves both go this way.
#pragma once

#include <memory>
#include <string>

#include "convert/program_file.h"

namespace orlix::convert {

struct ReplacementOptions {
  // The new file reaches the disk before the rename, and the rename after it.
  bool durable = false;
};

// Starts replacing the file at `path`. A symbolic link stays a link and its target is
// replaced; an existing file keeps its permissions, a new one gets mode 0666 under the
// umask. Null, with errno telling why, when the path is empty, is not a regular file,
// is a file the user may not write (renaming over it would get round its protection),
// or the temporary file can't be made.
std::unique_ptr<ProgramFile> StartReplacement(const std::string& path, ReplacementOptions options);

}  // namespace orlix::convert
