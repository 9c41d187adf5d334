// SPDX-License-Identifier: GPL-3.0-or-later
// The decode watch in the web build: there are no threads to watch from, and nothing to
// abort, since the browser decoded every picture before the run (web_decoder.cpp only
// hands its pixels over). A cancel ends the run at its next piece of text or picture.
#include "convert/decode_watch.h"

namespace orlix::convert {

// The watcher's state goes unused: no watcher is started.
DecodeWatch::~DecodeWatch() {
  static_cast<void>(decoding_);
  static_cast<void>(cancel_);
  static_cast<void>(ending_);
  static_cast<void>(idle_);
  static_cast<void>(decodes_);
}

picture::LoadResult DecodeWatch::Load(picture::PictureDecoder& decoder, const std::string& path,
                                      const std::atomic<bool>*,
                                      const picture::SampleRequest* request) {
  return request != nullptr ? decoder.LoadSampled(path, *request) : decoder.Load(path);
}

void DecodeWatch::Watch() {}

}  // namespace orlix::convert
