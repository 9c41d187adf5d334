// SPDX-License-Identifier: GPL-3.0-or-later
// A TI-84 Plus family calculator on its mini-USB port: the calculator's side of the
// DirectLink protocol (raw packets with the buffer size exchange and acknowledgements,
// virtual packets) as libticalcs speaks it: the mode set of the ready check, the
// parameters of the version (with the product id it is given: 0x0A TI-84 Plus, 0x0B
// TI-82 Advanced, 0x13 TI-84 Plus CE, 0x1B TI-84 Plus T) and of the free memory, the
// variable list, a variable asked for (its header with the attributes asked for, then its
// contents) and a variable sent to it; or the answers a test gives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/cables.h"
#include "link/tilibs.h"
#include "tests/link/packet_writer.h"

namespace orlix::link::testing {

class FakeTi84PlusUsb {
 public:
  static constexpr StreamCableNames CABLE{CABLE_USB, "USB", "Fake TI-84 Plus",
                                          "A TI-84 Plus on DirectLink played by the test suite"};

  struct Variable {
    std::string name;  // the calculator's bytes
    std::uint8_t type = 0x06;
    std::vector<std::uint8_t> data;
    bool archived = false;
  };

  std::uint8_t productId = 0x0A;
  std::string productName = "TI-84 Plus";
  std::vector<Variable> variables;
  std::uint32_t freeRam = 24000;
  std::uint32_t freeArchive = 480000;
  bool givesFreeMemory = true;  // answers the free memory parameters
  // Cuts its parameter packet short of what its sizes announce (a garbled packet).
  bool shortParameters = false;
  // The header of a variable asked for announces this size instead of its own.
  std::optional<std::uint32_t> requestedSizeAnnounced;
  // The contents of a variable asked for end after this many bytes, their last raw
  // packet marked early (their data header still announces the whole).
  std::optional<std::size_t> requestedContentsCut;
  // Only this many raw packets of the contents of a variable asked for come: then
  // silence, as from a calculator unplugged half way.
  std::optional<std::size_t> requestedContentsStop;
  // Answers in place of its own, by the type of the host's request: each request of that
  // type takes the next set, virtual packets (their type, then their data) sent one after
  // the other, each announcing its own length.
  std::map<std::uint16_t, std::deque<std::vector<std::vector<std::uint8_t>>>> answers;
  // Silence lasts this long before the host's read fails; none: at once.
  std::optional<std::chrono::milliseconds> silence;
  // Called when the host opens and closes the cable.
  std::function<void(bool open)> onOpen;

  std::vector<std::uint16_t> requests;  // the virtual packet types the host sent
  std::vector<std::string> requested;   // names of the variables the host asked for
  std::vector<Variable> stored;         // variables received whole, in order

  // Leads the function table of a cable libticables made to here.
  void Attach(CableHandle* cable);

  // For the cable functions.
  int Take(const std::uint8_t* data, std::uint32_t length);
  int Give(std::uint8_t* data, std::uint32_t length);
  bool HasOutput() const { return !output_.empty(); }
  void Opened(bool open) {
    if (onOpen) onOpen(open);
  }

 private:
  void OnRaw(std::uint8_t type, const std::vector<std::uint8_t>& data);
  void OnVirtual(std::uint16_t type, const std::vector<std::uint8_t>& data);
  void AnswerParameters(const std::vector<std::uint8_t>& data);
  void AnswerVariableRequest(const std::vector<std::uint8_t>& data);
  void TakeRequestToSend(const std::vector<std::uint8_t>& data);
  void SendRaw(std::uint8_t type, const std::vector<std::uint8_t>& data);
  void SendVirtual(std::uint16_t type, const std::vector<std::uint8_t>& data);

  std::vector<std::uint8_t> input_;
  std::deque<std::uint8_t> output_;
  std::vector<std::uint8_t> pending_;  // the virtual packet being received
  std::uint16_t pendingType_ = 0;
  bool receiving_ = false;
  std::optional<Variable> incoming_;  // announced by a request to send
  bool incomingCame_ = false;         // and its contents received
};

// Hands out a cable to the fake, with DirectLink's protocol, as the USB finder hands out
// a real one.
class FakeUsbCableFinder final : public CableFinder {
 public:
  explicit FakeUsbCableFinder(FakeTi84PlusUsb& calculator) : calculator_(calculator) {}
  FindResult Find(CableChoice choice) override;

 private:
  FakeTi84PlusUsb& calculator_;
};

}  // namespace orlix::link::testing
