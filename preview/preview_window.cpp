#include "preview/preview_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>

#include <cstdio>

#include "resources/string_table.h"

namespace orlix::preview {

namespace {

std::string SdlError() {
  std::string error = SDL_GetError();
  if (error.empty()) error = "SDL error";
  return error;
}

PreviewResult Failure(std::string error) {
  PreviewResult result;
  result.outcome = PreviewResult::Outcome::Failed;
  result.error = std::move(error);
  return result;
}

}  // namespace

int EventDescriptor(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
      info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
    return ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return -1;
}

PreviewVideo::PreviewVideo() {
  // The host program keeps its own handling of SIGINT and SIGTERM, and an open preview
  // doesn't keep the screen saver away.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The screen is copied to the window as it is: no OpenGL context, no renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) {
    error_ = SdlError();
    return;
  }
  video_ = true;
  if (TTF_Init() < 0) {
    error_ = SdlError();
    std::fprintf(stderr, "%.*s%s\n", static_cast<int>(TTF_INIT_FAILED.size()),
                 TTF_INIT_FAILED.data(), error_.c_str());
    return;
  }
  ttf_ = true;
}

PreviewVideo::~PreviewVideo() {
  if (ttf_) TTF_Quit();
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

PreviewWindow::PreviewWindow(const SDL_Surface& picture, GetRgbFunction getRgb)
    : picture_(picture), getRgb_(getRgb), state_(StartPreview(picture.w, picture.h)) {}

PreviewWindow::~PreviewWindow() {
  font_.font.reset();
  if (screen_ != nullptr) SDL_FreeSurface(screen_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

std::unique_ptr<PreviewWindow> PreviewWindow::Open(const SDL_Surface& picture,
                                                   GetRgbFunction getRgb, std::string_view startDir,
                                                   std::string& error) {
  if (picture.w <= 0 || picture.h <= 0 || getRgb == nullptr) {
    error = "Empty picture";
    return nullptr;
  }
  const std::int64_t height = PreviewWindowHeight(picture.w, picture.h);
  if (height > MAX_PREVIEW_HEIGHT) {
    error = "The picture is too tall for the preview window (" + std::to_string(height) +
            " pixels, at most " + std::to_string(MAX_PREVIEW_HEIGHT) + ")";
    return nullptr;
  }
  std::unique_ptr<PreviewWindow> preview{new PreviewWindow(picture, getRgb)};
  const std::string caption{resources::LoadString(resources::ids::INSERT_IMAGE)};
  preview->window_ =
      SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       PREVIEW_WIDTH, static_cast<int>(height), SDL_WINDOW_SHOWN);
  if (preview->window_ == nullptr) {
    error = SdlError();
    return nullptr;
  }
  preview->screen_ = CreatePreviewScreen(static_cast<int>(height));
  if (preview->screen_ == nullptr) {
    error = SdlError();
    return nullptr;
  }
  preview->font_ = OpenPreviewFont(startDir);
  if (!preview->HasFont()) {
    std::fprintf(stderr,
                 "Insert image: no font could be opened (%s, then the system's match for "
                 "\"%.*s\"); the preview shows no text.\n",
                 FontPath(startDir).c_str(), static_cast<int>(SYSTEM_FONT_PATTERN.size()),
                 SYSTEM_FONT_PATTERN.data());
  }
  SDL_RaiseWindow(preview->window_);
  preview->Redraw();
  return preview;
}

void PreviewWindow::Handle(const SDL_Event& event) {
  if (done_) return;
  switch (event.type) {
    case SDL_QUIT:
      done_ = true;
      return;
    case SDL_WINDOWEVENT:
      if (event.window.windowID != SDL_GetWindowID(window_)) return;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) done_ = true;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Present();
      return;
    case SDL_KEYDOWN:
      break;
    default:
      return;
  }
  const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
  switch (HandlePreviewKey(state_, event.key.keysym.sym, shift)) {
    case KeyAction::Ignored:
      return;
    case KeyAction::Redraw:
      Redraw();
      return;
    case KeyAction::Cancel:
      done_ = true;
      return;
    case KeyAction::Validate:
      done_ = true;
      validated_ = true;
      return;
  }
}

void PreviewWindow::Redraw() {
  sampled_ = DrawPreview(*screen_, picture_, getRgb_, font_.font.get(), state_, &sampler_);
  ++redraws_;
  Present();
}

void PreviewWindow::Present() {
  SDL_Surface* shown = SDL_GetWindowSurface(window_);
  if (shown == nullptr) return;
  SDL_BlitSurface(screen_, nullptr, shown, nullptr);
  SDL_UpdateWindowSurface(window_);
}

PreviewResult PreviewWindow::Result() const {
  PreviewResult result;
  if (!validated_) return result;
  result.outcome = PreviewResult::Outcome::Validated;
  // No key changes the state once the preview is done: it is the state at Enter.
  result.sizePercent = SizePercent(state_);
  result.threshold = state_.threshold;
  result.method = state_.method;
  return result;
}

void RaisePreview(SDL_Window* window) {
  if (window == nullptr) return;
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
}

PreviewResult RunPreview(const SDL_Surface& picture, GetRgbFunction getRgb,
                         const PreviewOptions& options) {
  PreviewVideo video;
  if (!video) return Failure(video.Error());
  std::string error;
  std::unique_ptr<PreviewWindow> window =
      PreviewWindow::Open(picture, getRgb, options.startDir, error);
  if (!window) return Failure(error);
  if (options.opened) options.opened(window->Window());
  const int descriptor = options.hostEvents ? EventDescriptor(window->Window()) : -1;
  SDL_Event event;
  while (!window->Done()) {
    if (descriptor >= 0) {
      // Polling reads everything the connection holds, so once the queue is empty the
      // next event can only come through the descriptor.
      while (!window->Done() && SDL_PollEvent(&event) == 1) window->Handle(event);
      if (!window->Done()) options.hostEvents(descriptor, HOST_WAIT_MILLISECONDS);
      continue;
    }
    if (SDL_WaitEventTimeout(&event, options.waitMilliseconds) == 1) {
      window->Handle(event);
      while (!window->Done() && SDL_PollEvent(&event) == 1) window->Handle(event);
    }
    if (!window->Done() && options.hostEvents) options.hostEvents(-1, 0);
  }
  const PreviewResult result = window->Result();
  if (options.opened) options.opened(nullptr);
  window.reset();
  // What came after the decision goes with the window, so that it can't reach the
  // next preview while someone else keeps SDL video running.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  return result;
}

}  // namespace orlix::preview
