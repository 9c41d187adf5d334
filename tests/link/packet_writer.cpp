// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/link/packet_writer.h"

#include <dbus_pkt.h>
#include <dusb_rpkt.h>
#include <dusb_vpkt.h>

#include <algorithm>

namespace orlix::link::testing {

// Writes the low `bytes` bytes and drops higher ones: 0x1234 in 2 bytes gives 12 34. `bytes` runs
// from 1 to 4.
void PutBig(PacketBytes& out, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// Reads without a bounds check, so the caller must make sure that `bytes` bytes are there.
std::uint32_t GetBig(const std::uint8_t* data, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | data[i];
  return value;
}

bool LinkPortCarriesData(std::uint8_t command) {
  switch (command) {
    case DBUS_CMD_VAR:
    case DBUS_CMD_XDP:
    case DBUS_CMD_SKP:
    case DBUS_CMD_SID:
    case DBUS_CMD_DMP:
    case DBUS_CMD_DEL:
    case DBUS_CMD_REQ:
    case DBUS_CMD_IND:
    case DBUS_CMD_RTS:
    case DBUS_CMD_RSE:
      return true;
    default:
      return false;
  }
}

std::uint16_t LinkPortChecksum(std::span<const std::uint8_t> data) {
  std::uint32_t sum = 0;
  for (const std::uint8_t byte : data) sum += byte;
  // Keeps the sum modulo 65536: 300 bytes of 0xFF add up to 76500, which leaves 10964.
  return static_cast<std::uint16_t>(sum);
}

PacketBytes LinkPortHeader(std::uint8_t machine, std::uint8_t command, std::uint16_t length) {
  // Low byte first, unlike DirectLink: 300 becomes 2C 01.
  return {machine, command, static_cast<std::uint8_t>(length & 0xFF),
          static_cast<std::uint8_t>(length >> 8)};
}

PacketBytes LinkPortPacket(std::uint8_t machine, std::uint8_t command,
                           std::span<const std::uint8_t> data) {
  // The length field has 16 bits, so the data must not exceed 65535 bytes.
  PacketBytes packet = LinkPortHeader(machine, command, static_cast<std::uint16_t>(data.size()));
  packet.insert(packet.end(), data.begin(), data.end());
  // Covers the data only, not the header; empty data still gets two zero bytes.
  const std::uint16_t sum = LinkPortChecksum(data);
  packet.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  packet.push_back(static_cast<std::uint8_t>(sum >> 8));
  return packet;
}

PacketBytes DirectLinkRawPacket(std::uint8_t type, std::span<const std::uint8_t> data) {
  PacketBytes packet;
  PutBig(packet, static_cast<std::uint32_t>(data.size()), 4);
  packet.push_back(type);
  packet.insert(packet.end(), data.begin(), data.end());
  return packet;
}

void PutDirectLinkGiven(PacketBytes& out, std::uint16_t id, const PacketBytes& value) {
  PutBig(out, id, 2);
  out.push_back(0);
  // The size has 2 bytes too, so a 4-byte value makes a 9-byte entry.
  PutBig(out, static_cast<std::uint32_t>(value.size()), 2);
  out.insert(out.end(), value.begin(), value.end());
}

void PutDirectLinkNotGiven(PacketBytes& out, std::uint16_t id) {
  PutBig(out, id, 2);
  // No size or value follows, so a reader must move on after 3 bytes.
  out.push_back(1);
}

PacketBytes DirectLinkVirtualPacket(std::uint16_t type, std::span<const std::uint8_t> data,
                                    std::uint32_t rawBuffer,
                                    std::optional<std::uint32_t> announced) {
  PacketBytes whole;
  // `announced` changes this field alone; the splitting below goes by the real length.
  PutBig(whole, announced.value_or(static_cast<std::uint32_t>(data.size())), 4);
  PutBig(whole, type, 2);
  whole.insert(whole.end(), data.begin(), data.end());
  PacketBytes packets;
  // The 6-byte header is split along with the data: 600 bytes make 606, sent as 250, 250 and 106.
  // It also means empty data still yields one packet. `rawBuffer` must be above 0, or the loop
  // would not advance.
  for (std::size_t at = 0; at < whole.size();) {
    const std::size_t length = std::min<std::size_t>(rawBuffer, whole.size() - at);
    // With 244 bytes of data the single packet is exactly full and is itself marked last; no empty
    // packet follows.
    const bool last = at + length == whole.size();
    const PacketBytes raw =
        DirectLinkRawPacket(last ? DUSB_RPKT_VIRT_DATA_LAST : DUSB_RPKT_VIRT_DATA,
                            std::span<const std::uint8_t>(whole).subspan(at, length));
    packets.insert(packets.end(), raw.begin(), raw.end());
    at += length;
  }
  return packets;
}

}  // namespace orlix::link::testing
