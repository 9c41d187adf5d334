#include "link/tilibs.h"

#include <mutex>

namespace orlix::link {

namespace {

std::mutex logMutex;
LibraryLogReceiver& Receiver() {
  static LibraryLogReceiver receiver;
  return receiver;
}

void ForwardLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  const std::lock_guard lock(logMutex);
  if (Receiver()) Receiver()(domain, level, message);
}

// Started on first use, never stopped: the libraries keep process-wide tables.
struct Libraries {
  Libraries() {
    const auto all =
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
    for (const char* domain : {"ticables", "tifiles", "ticalcs", "ticonv"}) {
      g_log_set_handler(domain, all, ForwardLog, nullptr);
    }
    ticables_library_init();
    tifiles_library_init();
    ticalcs_library_init();
  }
};

}  // namespace

void StartLinkLibraries() {
  static const Libraries libraries;
}

LibraryLogReceiver SetLibraryLogReceiver(LibraryLogReceiver receiver) {
  const std::lock_guard lock(logMutex);
  LibraryLogReceiver previous = std::move(Receiver());
  Receiver() = std::move(receiver);
  return previous;
}

std::string VariableNameUtf8(CalcModel model, const char* name, std::uint8_t type) {
  char text[64] = {};
  ticonv_varname_to_utf8_sn(model, name, text, sizeof(text), type);
  return text;
}

}  // namespace orlix::link
