// SPDX-License-Identifier: GPL-3.0-or-later
// What a calculator puts on the cable, framed once for the fake calculators and the fuzz
// target: link-port packets (machine id, command, length, data, checksum), DirectLink raw
// packets (size, type, data) and virtual packets (a data header, then the data split
// over raw packets, the last one marked); and the libticables function table that leads
// a cable's byte stream to one of them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/tilibs.h"

namespace orlix::link::testing {

using PacketBytes = std::vector<std::uint8_t>;

// `value` as `bytes` bytes, most significant first (DirectLink's order).
void PutBig(PacketBytes& out, std::uint32_t value, int bytes);
std::uint32_t GetBig(const std::uint8_t* data, int bytes);

// The link-port packets of the commands that carry data, as libticalcs reads them.
bool LinkPortCarriesData(std::uint8_t command);
// A link-port packet without data: machine id, command and the length field (a value
// for commands such as the ready check's answer).
PacketBytes LinkPortHeader(std::uint8_t machine, std::uint8_t command, std::uint16_t length = 0);
// A link-port data packet: its header, the data and their 16-bit sum (little-endian).
PacketBytes LinkPortPacket(std::uint8_t machine, std::uint8_t command,
                           std::span<const std::uint8_t> data);
std::uint16_t LinkPortChecksum(std::span<const std::uint8_t> data);

inline constexpr std::size_t DIRECTLINK_RAW_HEADER = 5;  // size (4 bytes) and type
// What a TI-84 Plus allocates for a raw packet's data.
inline constexpr std::uint32_t TI84P_RAW_BUFFER = 250;

PacketBytes DirectLinkRawPacket(std::uint8_t type, std::span<const std::uint8_t> data);
// A DirectLink attribute or parameter as the calculator gives it: its id (2 bytes), 0
// (given), its size (2) and its bytes; or its id and 1 (not given).
void PutDirectLinkGiven(PacketBytes& out, std::uint16_t id, const PacketBytes& value);
void PutDirectLinkNotGiven(PacketBytes& out, std::uint16_t id);
// A virtual packet as the raw packets that carry it, each at most `rawBuffer` bytes of
// data; its data header announces `announced` (a garbled packet) or the data's length.
PacketBytes DirectLinkVirtualPacket(std::uint16_t type, std::span<const std::uint8_t> data,
                                    std::uint32_t rawBuffer = TI84P_RAW_BUFFER,
                                    std::optional<std::uint32_t> announced = std::nullopt);

// The names libticables shows for a cable.
struct StreamCableNames {
  int model;
  const char* name;
  const char* fullname;
  const char* description;
};

// The function table of a cable whose bytes go to `Endpoint`: its Take(data, length) and
// Give(data, length) (0 or a libticables error), HasOutput() and, when it has one,
// Opened(bool) on open and close; Endpoint::CABLE names it.
template <typename Endpoint>
class StreamCable {
 public:
  // Leads `cable`'s function table to `endpoint`, which must outlive it.
  static void Attach(CableHandle* cable, Endpoint* endpoint) {
    cable->cable = &table_;
    cable->priv3 = endpoint;
  }

 private:
  static Endpoint* Of(CableHandle* handle) { return static_cast<Endpoint*>(handle->priv3); }
  static int NoOp(CableHandle*) { return 0; }
  static int Opened(CableHandle* handle, bool open) {
    if constexpr (requires(Endpoint & endpoint) { endpoint.Opened(true); }) {
      Of(handle)->Opened(open);
    }
    return 0;
  }
  static int Open(CableHandle* handle) { return Opened(handle, true); }
  static int Close(CableHandle* handle) { return Opened(handle, false); }
  static int Send(CableHandle* handle, std::uint8_t* data, std::uint32_t length) {
    return Of(handle)->Take(data, length);
  }
  static int Recv(CableHandle* handle, std::uint8_t* data, std::uint32_t length) {
    return Of(handle)->Give(data, length);
  }
  static int Check(CableHandle* handle, int* status) {
    *status = Of(handle)->HasOutput() ? STATUS_RX : STATUS_NONE;
    return 0;
  }
  static int SetWire(CableHandle*, int) { return 0; }
  static int GetWire(CableHandle*) { return 1; }
  static int SetDevice(CableHandle*, const char*) { return 0; }

  static inline CableFncts table_{
      .model = Endpoint::CABLE.model,
      .name = Endpoint::CABLE.name,
      .fullname = Endpoint::CABLE.fullname,
      .description = Endpoint::CABLE.description,
      .need_open = 1,
      .prepare = NoOp,
      .open = Open,
      .close = Close,
      .reset = NoOp,
      .probe = NoOp,
      .timeout = nullptr,
      .send = Send,
      .recv = Recv,
      .check = Check,
      .set_d0 = SetWire,
      .set_d1 = SetWire,
      .get_d0 = GetWire,
      .get_d1 = GetWire,
      .set_raw = nullptr,
      .get_raw = nullptr,
      .set_device = SetDevice,
      .get_device_info = nullptr,
  };
};

}  // namespace orlix::link::testing
