#include "shell/insert_image_command.h"

#include "convert/cp1252.h"
#include "convert/picture_tag.h"
#include "preview/preview_state.h"

namespace orlix::shell {

namespace {

// True while a preview is open: the main window stays live meanwhile, and its menu
// could ask for a second one.
bool running = false;

class RunningFlag {
 public:
  RunningFlag() { running = true; }
  ~RunningFlag() { running = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;
};

}  // namespace

std::optional<std::string> TagPath(std::string_view path) {
  bool lossy = false;
  std::string text = convert::Utf8ToCp1252(path, &lossy);
  if (lossy || text.empty()) return std::nullopt;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
  }
  if (text.size() > convert::PICTURE_PATH_PREFIX &&
      text.find(':', convert::PICTURE_PATH_PREFIX) != std::string::npos) {
    return std::nullopt;
  }
  return text;
}

InsertImageOutcome InsertImage(const InsertImageParts& parts) {
  if (running) return InsertImageOutcome::AlreadyRunning;
  const RunningFlag flag;

  const std::optional<std::string> path = parts.ui.AskPicturePath();
  if (!path) return InsertImageOutcome::NoPicture;
  const std::optional<std::string> tagPath = TagPath(*path);
  if (!tagPath) {
    parts.ui.ShowError(PICTURE_PATH_UNUSABLE);
    return InsertImageOutcome::UnusablePath;
  }

  const picture::LoadResult loaded = parts.decoder.Load(*path);
  const picture::GetRgbFunction getRgb = parts.decoder.GetRgb();
  if (!loaded || getRgb == nullptr) {
    parts.ui.ShowError(PICTURE_LOAD_FAILED);
    return InsertImageOutcome::NotLoaded;
  }

  const preview::PreviewResult result = parts.preview(*loaded.picture, getRgb);
  switch (result.outcome) {
    case preview::PreviewResult::Outcome::Failed:
      parts.ui.ShowError(result.error);
      return InsertImageOutcome::PreviewFailed;
    case preview::PreviewResult::Outcome::Cancelled:
      return InsertImageOutcome::Cancelled;
    case preview::PreviewResult::Outcome::Validated:
      break;
  }
  parts.insert(preview::ImageTag(*tagPath, result.sizePercent, result.threshold));
  return InsertImageOutcome::Inserted;
}

}  // namespace orlix::shell
