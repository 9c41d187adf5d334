// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/link/fake_ti84p_usb.h"

#include <dusb_cmd.h>
#include <dusb_rpkt.h>
#include <dusb_vpkt.h>

#include <algorithm>
#include <thread>

namespace orlix::link::testing {

namespace {

// The type attribute's first three bytes, before the type itself.
constexpr std::uint8_t TYPE_PREFIX[] = {0xF0, 0x07, 0x00};
// The error a TI-84 Plus gives for a variable it does not have.
constexpr std::uint16_t NO_SUCH_VARIABLE = 0x0004;

// A folder or name of a request: its length (1 byte) and, when not empty, its bytes
// and a zero. Empty when it runs past the data.
std::optional<std::string> ReadText(const std::vector<std::uint8_t>& data, std::size_t& at) {
  // On success `at` ends just past the text, so a second call reads the next field. On failure it
  // may already have moved past the length byte, and both callers give up on the request then.
  if (at >= data.size()) return std::nullopt;
  const std::size_t length = data[at++];
  // An empty text is the length byte alone, with no zero after it, so `at` moves by 1; a
  // four-letter name moves it by 6.
  if (length == 0) return std::string();
  if (at + length + 1 > data.size()) return std::nullopt;
  std::string text(data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + length));
  at += length + 1;
  return text;
}

PacketBytes Big(std::uint32_t value, int bytes) {
  PacketBytes out;
  PutBig(out, value, bytes);
  return out;
}

}  // namespace

void FakeTi84PlusUsb::Attach(CableHandle* cable) {
  StreamCable<FakeTi84PlusUsb>::Attach(cable, this);
}

// Gathers the host's bytes until a raw packet is whole, since one call may bring part of a packet
// or several. Replies are queued before this returns, so the host's next read finds them.
int FakeTi84PlusUsb::Take(const std::uint8_t* data, std::uint32_t length) {
  input_.insert(input_.end(), data, data + length);
  while (input_.size() >= DIRECTLINK_RAW_HEADER) {
    // The size counts the payload only: a 250-byte payload takes 255 bytes of input.
    const std::uint32_t size = GetBig(input_.data(), 4);
    if (input_.size() < DIRECTLINK_RAW_HEADER + size) break;
    const std::uint8_t type = input_[4];
    const std::vector<std::uint8_t> payload(input_.begin() + DIRECTLINK_RAW_HEADER,
                                            input_.begin() + DIRECTLINK_RAW_HEADER + size);
    input_.erase(input_.begin(), input_.begin() + DIRECTLINK_RAW_HEADER + size);
    OnRaw(type, payload);
  }
  return 0;
}

// All or nothing: with 3 bytes queued and 5 asked for, the read times out and the 3 stay for a
// later read.
int FakeTi84PlusUsb::Give(std::uint8_t* data, std::uint32_t length) {
  if (output_.size() < length) {
    if (silence) std::this_thread::sleep_for(*silence);
    return ERROR_READ_TIMEOUT;
  }
  std::copy_n(output_.begin(), length, data);
  output_.erase(output_.begin(), output_.begin() + length);
  return 0;
}

void FakeTi84PlusUsb::OnRaw(std::uint8_t type, const std::vector<std::uint8_t>& data) {
  switch (type) {
    case DUSB_RPKT_BUF_SIZE_REQ:
      SendRaw(DUSB_RPKT_BUF_SIZE_ALLOC, Big(TI84P_RAW_BUFFER, 4));
      break;
    case DUSB_RPKT_VIRT_DATA:
    case DUSB_RPKT_VIRT_DATA_LAST:
      // Each fragment is acknowledged before its content is looked at, so the host reads the
      // acknowledgement ahead of the answer queued by OnVirtual.
      SendRaw(DUSB_RPKT_VIRT_DATA_ACK, {0xE0, 0x00});
      // Only the first fragment carries the data header: the announced size (4 bytes, not read
      // here), then the type at offset 4. Later fragments are appended whole, and the packet type,
      // not the announced size, marks the end.
      if (!receiving_) {
        if (data.size() < DUSB_DH_SIZE) return;
        receiving_ = true;
        pendingType_ = static_cast<std::uint16_t>(GetBig(&data[4], 2));
        pending_.assign(data.begin() + DUSB_DH_SIZE, data.end());
      } else {
        pending_.insert(pending_.end(), data.begin(), data.end());
      }
      if (type == DUSB_RPKT_VIRT_DATA_LAST) {
        const std::uint16_t virtualType = pendingType_;
        const std::vector<std::uint8_t> payload = std::move(pending_);
        pending_.clear();
        receiving_ = false;
        // Logged before dispatch, so requests that get a test's own answer, or none at all, are
        // listed too.
        requests.push_back(virtualType);
        OnVirtual(virtualType, payload);
      }
      break;
    default:
      break;  // the host's acknowledgements
  }
}

void FakeTi84PlusUsb::OnVirtual(std::uint16_t type, const std::vector<std::uint8_t>& data) {
  // A test's answers come first, one set per request; once they run out, the built-in ones take
  // over again. An empty set means silence. A request answered here skips the switch, so it
  // changes neither incoming_ nor variables.
  if (const auto given = answers.find(type); given != answers.end() && !given->second.empty()) {
    for (const std::vector<std::uint8_t>& packet : given->second.front()) {
      if (packet.size() < 2) continue;
      SendVirtual(static_cast<std::uint16_t>(GetBig(packet.data(), 2)),
                  std::vector<std::uint8_t>(packet.begin() + 2, packet.end()));
    }
    given->second.pop_front();
    return;
  }
  switch (type) {
    case DUSB_VPKT_PING:
      SendVirtual(DUSB_VPKT_MODE_SET, {});
      break;
    case DUSB_VPKT_PARM_REQ:
      AnswerParameters(data);
      break;
    case DUSB_VPKT_DIR_REQ:
      for (const Variable& variable : variables) {
        // An entry is an empty folder (length 0), the name with its length and closing zero, then
        // the attribute count. That count of 3 must match the attributes put below, or the host
        // misreads the entry.
        PacketBytes entry{0, static_cast<std::uint8_t>(variable.name.size())};
        entry.insert(entry.end(), variable.name.begin(), variable.name.end());
        entry.push_back(0);
        PutBig(entry, 3, 2);
        PutDirectLinkGiven(entry, DUSB_AID_VAR_SIZE,
                           Big(static_cast<std::uint32_t>(variable.data.size()), 4));
        // The type travels as four bytes: F0 07 00 06 for type 0x06.
        PacketBytes typeValue(std::begin(TYPE_PREFIX), std::end(TYPE_PREFIX));
        typeValue.push_back(variable.type);
        PutDirectLinkGiven(entry, DUSB_AID_VAR_TYPE, typeValue);
        PutDirectLinkGiven(entry, DUSB_AID_ARCHIVED,
                           {static_cast<std::uint8_t>(variable.archived)});
        SendVirtual(DUSB_VPKT_VAR_HDR, entry);
      }
      // Ends the list, and is the whole answer when there are no variables.
      SendVirtual(DUSB_VPKT_EOT, {});
      break;
    case DUSB_VPKT_VAR_REQ:
      AnswerVariableRequest(data);
      break;
    case DUSB_VPKT_RTS:
      TakeRequestToSend(data);
      break;
    case DUSB_VPKT_VAR_CNTS:
      // Contents count once, after a request to send; otherwise they are dropped without an
      // acknowledgement.
      if (!incoming_ || incomingCame_) break;
      incoming_->data = data;
      incomingCame_ = true;
      SendVirtual(DUSB_VPKT_DATA_ACK, {});
      break;
    case DUSB_VPKT_EOT:
      // The variable is kept only when both its announcement and its contents came. Either way the
      // transfer state is cleared below, so a repeated end stores nothing twice.
      if (incoming_ && incomingCame_) {
        std::erase_if(variables, [&](const Variable& v) {
          return v.name == incoming_->name && (v.type == 0x05 || v.type == 0x06);
        });
        if (!incoming_->archived) {
          // 100 bytes under a four-letter name cost 100 + 7 + 4 = 111. The minimum stops the
          // unsigned figure at 0 instead of letting it wrap.
          freeRam -= std::min<std::uint32_t>(
              freeRam,
              static_cast<std::uint32_t>(incoming_->data.size() + 7 + incoming_->name.size()));
        }
        variables.push_back(*incoming_);
        stored.push_back(*incoming_);
      }
      incoming_.reset();
      incomingCame_ = false;
      break;
    default:
      break;  // silence: the host's wait runs out
  }
}

// A count (2 bytes) and the ids asked for; answered in the same order.
void FakeTi84PlusUsb::AnswerParameters(const std::vector<std::uint8_t>& data) {
  if (data.size() < 2) return;
  const std::uint32_t count = GetBig(data.data(), 2);
  PacketBytes reply;
  PutBig(reply, count, 2);
  // Id i lies at offsets 2 + 2i and 3 + 2i, and the second must be inside the data: 6 bytes hold
  // two ids, whatever the count claims.
  for (std::uint32_t i = 0; i < count && 2 + 2 * i + 1 < data.size(); ++i) {
    const auto id = static_cast<std::uint16_t>(GetBig(&data[2 + 2 * i], 2));
    if (id == DUSB_PID_PRODUCT_NUMBER) {
      PutDirectLinkGiven(reply, id, Big(productId, 4));
    } else if (id == DUSB_PID_PRODUCT_NAME) {
      PacketBytes name(productName.begin(), productName.end());
      name.push_back(0);
      PutDirectLinkGiven(reply, id, name);
    } else if ((id == DUSB_PID_FREE_RAM || id == DUSB_PID_FREE_FLASH) && givesFreeMemory) {
      // Eight bytes, the figure in the last four.
      PacketBytes value = Big(0, 4);
      // 24000 free bytes go out as 00 00 00 00 00 00 5D C0.
      PutBig(value, id == DUSB_PID_FREE_RAM ? freeRam : freeArchive, 4);
      PutDirectLinkGiven(reply, id, value);
    } else {
      PutDirectLinkNotGiven(reply, id);
    }
  }
  // Cut before SendVirtual, so the packet's own header announces the shortened length; only the
  // parameters inside break off.
  if (shortParameters) reply.resize(reply.size() / 2);
  SendVirtual(DUSB_VPKT_PARM_DATA, reply);
}

// The folder and the name, a flag and four bytes, the attribute ids wanted back (a count,
// then each), then attributes that pick the variable (its type).
void FakeTi84PlusUsb::AnswerVariableRequest(const std::vector<std::uint8_t>& data) {
  std::size_t at = 0;
  const std::optional<std::string> folder = ReadText(data, at);
  const std::optional<std::string> name = folder ? ReadText(data, at) : std::nullopt;
  at += 5;
  // A malformed request gets no answer, so the host's wait runs out.
  if (!name || at + 2 > data.size()) return;
  const std::uint32_t count = GetBig(&data[at], 2);
  at += 2;
  if (at + 2 * count > data.size()) return;
  // Noted before the search, so names that are not found are listed as well.
  requested.push_back(*name);
  // Only the name is compared; of two variables with the same name, the first is sent.
  const auto found = std::find_if(variables.begin(), variables.end(),
                                  [&](const Variable& v) { return v.name == *name; });
  if (found == variables.end()) {
    SendVirtual(DUSB_VPKT_ERROR, Big(NO_SUCH_VARIABLE, 2));
    return;
  }
  const Variable& variable = *found;
  PacketBytes header{0, static_cast<std::uint8_t>(name->size())};
  header.insert(header.end(), name->begin(), name->end());
  header.push_back(0);
  // The count is the host's own, so each id asked for must put exactly one entry, given or not
  // given.
  PutBig(header, count, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto id = static_cast<std::uint16_t>(GetBig(&data[at + 2 * i], 2));
    if (id == DUSB_AID_VAR_SIZE) {
      PutDirectLinkGiven(
          header, id,
          Big(requestedSizeAnnounced.value_or(static_cast<std::uint32_t>(variable.data.size())),
              4));
    } else if (id == DUSB_AID_ARCHIVED) {
      PutDirectLinkGiven(header, id, {static_cast<std::uint8_t>(variable.archived)});
    } else if (id == DUSB_AID_VAR_VERSION) {
      PutDirectLinkGiven(header, id, Big(0, 4));
    } else {
      PutDirectLinkNotGiven(header, id);
    }
  }
  SendVirtual(DUSB_VPKT_VAR_HDR, header);
  // With 600 bytes cut to 300, the header announces 600 but the raw packets carry 6 + 300 bytes,
  // as 250 and 56. A cut at or beyond the full size changes nothing, and an effective cut leaves
  // requestedContentsStop unused.
  if (requestedContentsCut && *requestedContentsCut < variable.data.size()) {
    const PacketBytes packets = DirectLinkVirtualPacket(
        DUSB_VPKT_VAR_CNTS,
        std::span<const std::uint8_t>(variable.data).first(*requestedContentsCut), TI84P_RAW_BUFFER,
        static_cast<std::uint32_t>(variable.data.size()));
    output_.insert(output_.end(), packets.begin(), packets.end());
    return;
  }
  PacketBytes packets = DirectLinkVirtualPacket(DUSB_VPKT_VAR_CNTS, variable.data);
  if (requestedContentsStop) {
    std::size_t end = 0;
    // Steps over whole raw packets by their size fields, so the stream stops on a packet boundary:
    // a stop of 1 keeps 255 bytes of a long variable, 0 keeps none.
    for (std::size_t raw = 0; raw < *requestedContentsStop && end < packets.size(); ++raw) {
      end += DIRECTLINK_RAW_HEADER + GetBig(&packets[end], 4);
    }
    packets.resize(end);
  }
  output_.insert(output_.end(), packets.begin(), packets.end());
}

// The folder and the name, the size (4 bytes), a mode (1), then the attributes (a count,
// then each as its id, size and bytes): the type and the archived flag among them.
void FakeTi84PlusUsb::TakeRequestToSend(const std::vector<std::uint8_t>& data) {
  std::size_t at = 0;
  const std::optional<std::string> folder = ReadText(data, at);
  const std::optional<std::string> name = folder ? ReadText(data, at) : std::nullopt;
  // Seven bytes must follow the name: size (4), mode (1) and attribute count (2). The first five
  // are skipped, as the length kept is that of the contents received.
  if (!name || at + 7 > data.size()) return;
  Variable variable;
  variable.name = *name;
  at += 5;
  const std::uint32_t count = GetBig(&data[at], 2);
  at += 2;
  for (std::uint32_t i = 0; i < count && at + 4 <= data.size(); ++i) {
    const std::uint32_t id = GetBig(&data[at], 2);
    const std::uint32_t size = GetBig(&data[at + 2], 2);
    at += 4;
    // Leaves without an acknowledgement and with incoming_ as it was.
    if (at + size > data.size()) return;
    // The type is the last of four bytes, after the prefix. Without this attribute the variable
    // keeps its default, 0x06.
    if (id == DUSB_AID_VAR_TYPE && size == 4) variable.type = data[at + 3];
    if (id == DUSB_AID_ARCHIVED && size == 1) variable.archived = data[at] != 0;
    at += size;
  }
  // A new announcement replaces an unfinished one, and the flag is cleared so that older contents
  // cannot complete it.
  incoming_ = std::move(variable);
  incomingCame_ = false;
  SendVirtual(DUSB_VPKT_DATA_ACK, {});
}

void FakeTi84PlusUsb::SendRaw(std::uint8_t type, const std::vector<std::uint8_t>& data) {
  const PacketBytes packet = DirectLinkRawPacket(type, data);
  output_.insert(output_.end(), packet.begin(), packet.end());
}

void FakeTi84PlusUsb::SendVirtual(std::uint16_t type, const std::vector<std::uint8_t>& data) {
  const PacketBytes packets = DirectLinkVirtualPacket(type, data);
  output_.insert(output_.end(), packets.begin(), packets.end());
}

// The choice is ignored. libticables allocates an internal-link handle, then Attach swaps its
// function table, so the calculator must outlive the cable. If no handle could be made, the result
// carries a null cable.
FindResult FakeUsbCableFinder::Find(CableChoice) {
  StartLinkLibraries();
  CablePtr cable(ticables_handle_new(CABLE_ILP, PORT_1));
  if (cable) calculator_.Attach(cable.get());
  return {FoundCable{std::move(cable), CALC_TI84P_USB, "fake TI-84 Plus USB link"}, {}};
}

}  // namespace orlix::link::testing
