// SPDX-License-Identifier: GPL-3.0-or-later
// A TI-83 Plus at the other end of a libticables cable: the calculator's side of the
// link-port protocol that libticalcs speaks to it (ready check, version, variable list
// with free RAM, variable transfer with skip and memory-full answers). It answers at
// once, in the thread that sends, and keeps what it received.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/cables.h"
#include "tests/link/packet_writer.h"

namespace orlix::link::testing {

class FakeTi83Plus {
 public:
  static constexpr StreamCableNames CABLE{CABLE_ILP, "ILP", "Fake TI-83 Plus",
                                          "A TI-83 Plus played by the test suite"};

  struct Variable {
    std::string name;  // the calculator's bytes, no padding
    std::uint8_t type = 0x06;
    std::vector<std::uint8_t> data;
    bool archived = false;
  };

  // What the calculator holds and how it behaves; set before the send.
  std::vector<Variable> variables;
  std::uint32_t freeRam = 24000;
  std::uint8_t hardwareVersion = 0;  // 0: TI-83 Plus, 2: TI-84 Plus
  bool busy = false;                 // not on the home screen: the ready check fails
  bool memoryFull = false;           // answers a variable with "skip: memory full"
  bool skipExisting = false;         // answers "skip" to a program it already has
  bool exitOnVariable = false;       // answers a variable with "exit" (a key pressed on it)
  // Bytes sent instead of the version packet (a damaged calculator or cable).
  std::optional<std::vector<std::uint8_t>> versionReply;
  // Lists variables without end.
  bool endlessList = false;
  // Stops answering, and taking bytes, once it has received this many bytes in all.
  std::optional<std::size_t> stopAfterBytes;
  // Called after each block of bytes received, with the count so far.
  std::function<void(std::size_t)> onBytes;
  // Ends the process as a crash would, when asked for its version.
  bool crashOnVersion = false;
  // Silence lasts this long before the host's read or write fails, as a real cable's
  // time-out; none: at once.
  std::optional<std::chrono::milliseconds> silence;
  // Called when the host opens and closes the cable.
  std::function<void(bool open)> onOpen;

  // What it received.
  std::vector<std::uint8_t> commands;  // command bytes of the host's packets, in order
  std::vector<Variable> stored;        // variables received whole, in order
  std::size_t bytesReceived = 0;
  std::size_t sendsAfterStop = 0;      // blocks the host tried to send once it had stopped
  std::size_t listedCount = 0;         // variable headers it sent
  std::vector<std::string> requested;  // names of the variables the host asked for
  // Announces this size in the header of a variable asked for, instead of its own.
  std::optional<std::uint16_t> requestedSizeAnnounced;

  // A data packet as the calculator sends it: header, data, checksum.
  static std::vector<std::uint8_t> Packet(std::uint8_t command,
                                          const std::vector<std::uint8_t>& data);

  // A cable handle whose function table leads here (libticables' internal-link cable
  // with its table replaced). The fake must outlive it.
  CablePtr MakeCable();
  // Leads the function table of a cable libticables made to here.
  void Attach(CableHandle* cable);

  // For the cable functions.
  int Take(const std::uint8_t* data, std::uint32_t length);
  int Give(std::uint8_t* data, std::uint32_t length);
  void Opened(bool open) {
    if (onOpen) onOpen(open);
  }
  bool HasOutput() const { return !output_.empty(); }

 private:
  enum class State {
    Idle,
    VersionCts,
    VersionAck,
    DirAck,
    DirListing,
    DirDone,
    VarAck,
    Data,
    Eot,
    RequestAck,  // a variable asked for: its header sent, the host's ACK awaited
    RequestCts,  // then its CTS, answered with the data
    RequestDone  // then its ACK of the data
  };
  void OnPacket(std::uint8_t command, std::uint16_t length, const std::vector<std::uint8_t>& data);
  void Reply(std::uint8_t command, std::uint16_t length = 0);
  void ReplyData(std::uint8_t command, const std::vector<std::uint8_t>& data);
  void SendNextVariable();
  void Commit();

  std::vector<std::uint8_t> input_;
  std::deque<std::uint8_t> output_;
  State state_ = State::Idle;
  std::size_t listed_ = 0;
  Variable pending_;
  std::uint16_t pendingSize_ = 0;
  const Variable* requested_ = nullptr;
  bool stopped_ = false;
};

// Hands out the fake's cable, as the USB finder hands out a real one.
class FakeCableFinder final : public CableFinder {
 public:
  explicit FakeCableFinder(FakeTi83Plus& calculator) : calculator_(calculator) {}
  FindResult Find(CableChoice choice) override;
  std::vector<CableChoice> asked;

 private:
  FakeTi83Plus& calculator_;
};

}  // namespace orlix::link::testing
