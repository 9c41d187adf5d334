#include "convert/program_file.h"

#include "convert/file_replacement.h"

namespace orlix::convert {

std::unique_ptr<ProgramFile> AtomicFileOpener::Create(const std::string& path) {
  return StartReplacement(path, {});
}

}  // namespace orlix::convert
