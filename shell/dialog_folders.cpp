#include "shell/dialog_folders.h"

#include <filesystem>

namespace orlix::shell {

namespace {

std::string FolderOf(const std::string& path) {
  if (path.empty()) return {};
  return std::filesystem::path(path).parent_path().string();
}

std::size_t Index(FolderKind kind) {
  return static_cast<std::size_t>(kind);
}

}  // namespace

void DialogFolders::SetDocumentPath(const std::string& path) {
  documentFolder_ = FolderOf(path);
}

std::string DialogFolders::FolderFor(FolderKind kind) const {
  if (const std::string& chosen = chosen_[Index(kind)]; !chosen.empty()) return chosen;
  if (!documentFolder_.empty()) return documentFolder_;
  return startDir_;
}

void DialogFolders::Chosen(FolderKind kind, const std::string& path) {
  if (std::string folder = FolderOf(path); !folder.empty())
    chosen_[Index(kind)] = std::move(folder);
}

}  // namespace orlix::shell
