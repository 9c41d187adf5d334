// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/reply_guard.h"

#include <dbus_pkt.h>
#include <dusb_cmd.h>
#include <dusb_rpkt.h>
#include <dusb_vpkt.h>

#include <cstring>
#include <type_traits>

#include "link/checks.h"
#include "link/link_errors.h"

namespace orlix::link {

namespace {

// The commands whose packets carry data, as libticalcs reads them.
bool CarriesData(std::uint8_t command) {
  switch (command) {
    case DBUS_CMD_VAR:
    case DBUS_CMD_XDP:
    case DBUS_CMD_SKP:
    case DBUS_CMD_SID:
    case DBUS_CMD_REQ:
    case DBUS_CMD_IND:
    case DBUS_CMD_RTS:
      return true;
    default:
      return false;
  }
}

std::uint32_t Big16(const std::uint8_t* data) {
  return static_cast<std::uint32_t>(data[0] << 8 | data[1]);
}
std::uint32_t Big32(const std::uint8_t* data) {
  return Big16(data) << 16 | Big16(data + 2);
}

// An operation we do not make: no data at all.
ReplyLimit LimitOf(CalcFnctsIdx operation) {
  for (const ReplyLimit& limit : REPLY_LIMITS) {
    if (limit.operation == operation) return limit;
  }
  return {operation, 0, 0};
}

}  // namespace

ReplyGuard::ReplyGuard(CalcHandle* calc)
    : calc_(calc),
      previousHook_(ticalcs_calc_set_event_hook(calc, &OnEvent)),
      previousUser_(ticalcs_calc_set_event_user_pointer(calc, this)) {}

ReplyGuard::~ReplyGuard() {
  ticalcs_calc_set_event_hook(calc_, previousHook_);
  ticalcs_calc_set_event_user_pointer(calc_, previousUser_);
}

int ReplyGuard::OnEvent(CalcHandle*, std::uint32_t, const CalcEventData* event, void* self) {
  return static_cast<ReplyGuard*>(self)->Check(*event);
}

// The hook's answer replaces the library's own result: the event's result unless the
// reply is refused.
int ReplyGuard::Check(const CalcEventData& event) {
  switch (event.type) {
    case CALC_EVENT_TYPE_BEFORE_GENERIC_OPERATION:
      operation_ = event.operation;
      listed_ = 0;
      variableSize_ = 0;
      variableHeaderCame_ = false;
      refusal_ = Refusal::None;
      break;
    case CALC_EVENT_TYPE_AFTER_RECV_DBUS_PKT_HEADER: {
      lastCommand_ = event.data.dbus_pkt.cmd;
      if (event.retval != 0 || !CarriesData(event.data.dbus_pkt.cmd)) break;
      // A length of 0 stands for 65,536 bytes.
      const std::uint16_t length = event.data.dbus_pkt.length;
      const std::uint32_t announced = length == 0 ? 65536u : length;
      const ReplyLimit limit = LimitOf(operation_);
      if (announced > limit.longestData || announced < limit.shortestData) {
        return RefuseLength(announced, limit.shortestData, limit.longestData);
      }
      if (operation_ == FNCT_GET_DIRLIST && event.data.dbus_pkt.cmd == DBUS_CMD_VAR &&
          ++listed_ > MOST_LISTED_VARIABLES) {
        refusal_ = Refusal::EndlessList;
        return tilibs_error::INVALID_PACKET;
      }
      if (operation_ == FNCT_RECV_VAR && event.data.dbus_pkt.cmd == DBUS_CMD_XDP &&
          announced > variableSize_) {
        return RefuseLength(announced, 0, variableSize_);
      }
      break;
    }
    case CALC_EVENT_TYPE_AFTER_RECV_DBUS_PKT_DATA: {
      const DBUSPacket& packet = event.data.dbus_pkt;
      // The library leaves the command out of this event: it is the last header's.
      if (event.retval != 0 || operation_ != FNCT_RECV_VAR || lastCommand_ != DBUS_CMD_VAR) break;
      variableSize_ = packet.data != nullptr && packet.length >= 2
                          ? static_cast<std::uint32_t>(packet.data[0] | packet.data[1] << 8)
                          : 0;
      break;
    }
    case CALC_EVENT_TYPE_BEFORE_RECV_DUSB_VPKT:
      receivingVirtual_ = true;
      headerCame_ = false;
      break;
    case CALC_EVENT_TYPE_AFTER_RECV_DUSB_RPKT:
      if (event.retval != 0 || !receivingVirtual_) break;
      return CheckRawPacket(event.data.dusb_rpkt.type, event.data.dusb_rpkt.size,
                            event.data.dusb_rpkt.data);
    case CALC_EVENT_TYPE_AFTER_RECV_DUSB_VPKT: {
      receivingVirtual_ = false;
      if (event.retval != 0) break;
      const DUSBVirtualPacket& packet = event.data.dusb_vpkt;
      if (operation_ == FNCT_GET_DIRLIST && packet.type == DUSB_VPKT_VAR_HDR &&
          ++listed_ > MOST_LISTED_VARIABLES) {
        refusal_ = Refusal::EndlessList;
        return tilibs_error::INVALID_PACKET;
      }
      if (const Refusal refusal = CheckVirtualPacket(packet.type, packet.data, packet.size);
          refusal != Refusal::None) {
        refusal_ = refusal;
        return tilibs_error::INVALID_PACKET;
      }
      break;
    }
    default:
      break;
  }
  return event.retval;
}

int ReplyGuard::RefuseLength(std::uint32_t announced, std::uint32_t shortest,
                             std::uint32_t longest) {
  refusal_ = Refusal::BadLength;
  announced_ = announced;
  shortest_ = shortest;
  longest_ = longest;
  return tilibs_error::INVALID_PACKET;
}

// The first raw packet of a virtual packet begins with its data header: the length of the
// whole (4 bytes, big-endian) and its type (2). The library sizes its buffer by that
// length, and reads an error's code before the packet is whole.
int ReplyGuard::CheckRawPacket(std::uint8_t type, std::uint32_t size, const std::uint8_t* data) {
  if (type != DUSB_RPKT_VIRT_DATA && type != DUSB_RPKT_VIRT_DATA_LAST) return 0;
  std::uint32_t carried = size;
  if (!headerCame_) {
    headerCame_ = true;
    if (data == nullptr || size < DUSB_DH_SIZE) return 0;  // the library refuses it
    virtualAnnounced_ = Big32(data);
    virtualReceived_ = 0;
    carried -= DUSB_DH_SIZE;
    const std::uint32_t virtualType = Big16(data + 4);
    for (const FixedVirtualPacket& fixed : FIXED_VIRTUAL_PACKETS) {
      if (fixed.type == virtualType && virtualAnnounced_ != fixed.size) {
        return RefuseLength(virtualAnnounced_, fixed.size, fixed.size);
      }
    }
    if (virtualAnnounced_ > LONGEST_VIRTUAL_PACKET) {
      return RefuseLength(virtualAnnounced_, 0, LONGEST_VIRTUAL_PACKET);
    }
    // The contents of the variable read: as long as its header announced, which the
    // library copies whatever came.
    if (operation_ == FNCT_RECV_VAR && virtualType == DUSB_VPKT_VAR_CNTS &&
        virtualAnnounced_ != variableSize_) {
      return RefuseLength(virtualAnnounced_, variableSize_, variableSize_);
    }
  }
  virtualReceived_ += carried;
  // More than it announced: the library would take it for as long as it goes on.
  if (virtualReceived_ > virtualAnnounced_) {
    return RefuseLength(virtualReceived_, virtualAnnounced_, virtualAnnounced_);
  }
  return 0;
}

ReplyGuard::Refusal ReplyGuard::CheckVirtualPacket(std::uint16_t type, const std::uint8_t* data,
                                                   std::uint32_t size) {
  for (const FixedVirtualPacket& fixed : FIXED_VIRTUAL_PACKETS) {
    if (fixed.type == type && size != fixed.size) {
      announced_ = size;
      shortest_ = longest_ = fixed.size;
      return Refusal::BadLength;
    }
  }
  if (type == DUSB_VPKT_PARM_DATA) return ReadParameters(data, size);
  if (type == DUSB_VPKT_VAR_HDR) return ReadEntry(data, size);
  if (type == DUSB_VPKT_VAR_CNTS && operation_ == FNCT_RECV_VAR &&
      (!variableHeaderCame_ || size != variableSize_)) {
    announced_ = size;
    shortest_ = longest_ = variableSize_;
    return Refusal::BadLength;
  }
  return Refusal::None;
}

// A count (2 bytes), then for each parameter its id (2), a flag (0 when given) and, when
// given, its size (2) and its bytes; every number big-endian.
ReplyGuard::Refusal ReplyGuard::ReadParameters(const std::uint8_t* data, std::uint32_t size) {
  if (data == nullptr || size < 2) return Refusal::BadParameters;
  const std::uint32_t count = Big16(data);
  std::uint32_t at = 2;
  for (std::uint32_t place = 0; place < count; ++place) {
    if (at + 3 > size) return Refusal::BadParameters;
    const std::uint32_t id = Big16(data + at);
    const bool given = data[at + 2] == 0;
    at += 3;
    std::uint32_t length = 0;
    if (given) {
      if (at + 2 > size) return Refusal::BadParameters;
      length = Big16(data + at);
      at += 2;
      if (at + length > size) return Refusal::BadParameters;
    }
    const std::uint8_t* value = data + at;
    for (const ParameterRead& read : PARAMETER_READS) {
      if (read.operation != operation_ || read.place != place) continue;
      if (!given) {
        if (read.evenIfNotGiven) return Refusal::MissingValue;
        continue;
      }
      if (length < read.leastSize ||
          (read.upToItsEnd && std::memchr(value, 0, length) == nullptr)) {
        return Refusal::MissingValue;
      }
    }
    // The product number: four bytes, the id in the last.
    if (given && id == DUSB_PID_PRODUCT_NUMBER && length == 4) productId_ = value[3];
    at += length;
  }
  return Refusal::None;
}

// The folder and the name, each as its length (1 byte) and, when not empty, its bytes
// and its end (a zero); then the attributes as the parameters are.
ReplyGuard::Refusal ReplyGuard::ReadEntry(const std::uint8_t* data, std::uint32_t size) {
  if (data == nullptr) return Refusal::BadEntry;
  std::uint32_t at = 0;
  for (int text = 0; text < 2; ++text) {
    if (at + 1 > size) return Refusal::BadEntry;
    const std::uint32_t length = data[at++];
    if (length == 0) continue;
    if (length + 1 > LISTED_NAME_BUFFER || at + length + 1 > size || data[at + length] != 0) {
      return Refusal::BadEntry;
    }
    at += length + 1;
  }
  if (at + 2 > size) return Refusal::BadEntry;
  const std::uint32_t count = Big16(data + at);
  at += 2;
  const EntryRead* read = nullptr;
  for (const EntryRead& known : ENTRY_READS) {
    if (known.operation == operation_) read = &known;
  }
  // The library fills an array of the attributes it asked for: no more may come, and it
  // looks at every one of them.
  constexpr std::uint32_t ASKED = std::extent_v<decltype(EntryRead::leastSizes)>;
  if (count != ASKED && read != nullptr) return Refusal::MissingValue;
  if (count > ASKED) return Refusal::BadEntry;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 3 > size) return Refusal::BadEntry;
    const bool given = data[at + 2] == 0;
    at += 3;
    const std::uint32_t least = read != nullptr ? read->leastSizes[i] : 0;
    if (!given) {
      if (least != 0) return Refusal::MissingValue;
      continue;
    }
    if (at + 2 > size) return Refusal::BadEntry;
    const std::uint32_t length = Big16(data + at);
    at += 2;
    if (at + length > size) return Refusal::BadEntry;
    if (length < least) return Refusal::MissingValue;
    if (operation_ == FNCT_RECV_VAR && i == READ_SIZE_PLACE) {
      variableSize_ = Big32(data + at);
      variableHeaderCame_ = true;
      const std::uint32_t longest = LimitOf(FNCT_RECV_VAR).longestData;
      if (variableSize_ < SHORTEST_READ || variableSize_ > longest) {
        announced_ = variableSize_;
        shortest_ = SHORTEST_READ;
        longest_ = longest;
        return Refusal::BadLength;
      }
    }
    at += length;
  }
  return Refusal::None;
}

std::string ReplyGuard::Describe(const std::string& doing) const {
  switch (refusal_) {
    case Refusal::EndlessList:
      return "The calculator's variable list did not end (more than " +
             GroupDigits(MOST_LISTED_VARIABLES) +
             " variables, more than any calculator holds): switch the calculator off and on, "
             "check the cable and send again.";
    case Refusal::BadLength:
      return "The link garbled the data while " + doing + " (an answer of " +
             GroupDigits(announced_) + " bytes where " +
             (longest_ == 0           ? std::string("none")
              : shortest_ == longest_ ? GroupDigits(longest_)
                                      : GroupDigits(shortest_) + " to " + GroupDigits(longest_)) +
             " can come): check the cable, go to the calculator's home screen and send again.";
    case Refusal::BadParameters:
      return "The link garbled the data while " + doing +
             " (parameters running past their packet): check the cable, go to the "
             "calculator's home screen and send again.";
    case Refusal::BadEntry:
      return "The link garbled the data while " + doing +
             " (a damaged entry): check the cable, go to the calculator's home screen and "
             "send again.";
    case Refusal::MissingValue:
      return "The link garbled the data while " + doing +
             " (a value missing or cut short): check the cable, go to the calculator's home "
             "screen and send again.";
    case Refusal::None:
      break;
  }
  return DescribeLinkError(tilibs_error::INVALID_PACKET, doing);
}

}  // namespace orlix::link
