// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/link/fake_ti83p.h"

#include <dbus_pkt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace orlix::link::testing {

namespace {

constexpr std::uint8_t CALC_TO_PC = DBUS_MID_TI83p_PC;
constexpr std::uint8_t DIR_REQUEST_TYPE = 0x19;
constexpr std::size_t HEADER = 4;
constexpr std::size_t CHECKSUM = 2;

}  // namespace

CablePtr FakeTi83Plus::MakeCable() {
  StartLinkLibraries();
  CablePtr cable(ticables_handle_new(CABLE_ILP, PORT_1));
  if (cable) Attach(cable.get());
  return cable;
}

void FakeTi83Plus::Attach(CableHandle* cable) {
  StreamCable<FakeTi83Plus>::Attach(cable, this);
}

int FakeTi83Plus::Take(const std::uint8_t* data, std::uint32_t length) {
  if (stopped_) {
    ++sendsAfterStop;
    if (silence) std::this_thread::sleep_for(*silence);
    return ERROR_WRITE_TIMEOUT;
  }
  std::uint32_t taken = length;
  if (stopAfterBytes && bytesReceived + length >= *stopAfterBytes) {
    taken = static_cast<std::uint32_t>(*stopAfterBytes - bytesReceived);
    stopped_ = true;
  }
  input_.insert(input_.end(), data, data + taken);
  bytesReceived += taken;
  if (onBytes) onBytes(bytesReceived);
  if (stopped_) {
    if (silence) std::this_thread::sleep_for(*silence);
    return ERROR_WRITE_TIMEOUT;
  }

  // Whole packets only; a packet's bytes may come in several blocks.
  for (;;) {
    if (input_.size() < HEADER) return 0;
    const std::uint8_t command = input_[1];
    const auto packetLength = static_cast<std::uint16_t>(input_[2] | input_[3] << 8);
    const std::size_t dataSize =
        LinkPortCarriesData(command) ? (packetLength == 0 ? 65536 : packetLength) : 0;
    const std::size_t total = HEADER + (dataSize != 0 ? dataSize + CHECKSUM : 0);
    if (input_.size() < total) return 0;
    std::vector<std::uint8_t> payload(
        input_.begin() + HEADER, input_.begin() + static_cast<std::ptrdiff_t>(HEADER + dataSize));
    if (dataSize != 0) {
      const auto sum = static_cast<std::uint16_t>(input_[HEADER + dataSize] |
                                                  input_[HEADER + dataSize + 1] << 8);
      if (sum != LinkPortChecksum(payload)) {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
        Reply(DBUS_CMD_ERR);
        continue;
      }
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(total));
    commands.push_back(command);
    OnPacket(command, packetLength, payload);
  }
}

int FakeTi83Plus::Give(std::uint8_t* data, std::uint32_t length) {
  // A calculator that has not sent enough bytes: the host's wait runs out.
  if (stopped_ || output_.size() < length) {
    if (silence) std::this_thread::sleep_for(*silence);
    return ERROR_READ_TIMEOUT;
  }
  std::copy_n(output_.begin(), length, data);
  output_.erase(output_.begin(), output_.begin() + length);
  return 0;
}

void FakeTi83Plus::Reply(std::uint8_t command, std::uint16_t length) {
  const PacketBytes packet = LinkPortHeader(CALC_TO_PC, command, length);
  output_.insert(output_.end(), packet.begin(), packet.end());
}

std::vector<std::uint8_t> FakeTi83Plus::Packet(std::uint8_t command,
                                               const std::vector<std::uint8_t>& data) {
  return LinkPortPacket(CALC_TO_PC, command, data);
}

void FakeTi83Plus::ReplyData(std::uint8_t command, const std::vector<std::uint8_t>& data) {
  const std::vector<std::uint8_t> packet = Packet(command, data);
  output_.insert(output_.end(), packet.begin(), packet.end());
}

void FakeTi83Plus::SendNextVariable() {
  if (endlessList) {
    const std::string name = "V" + std::to_string(listedCount++);
    std::vector<std::uint8_t> header(13, 0);
    header[2] = 0x00;  // a real number
    std::copy_n(name.begin(), std::min<std::size_t>(8, name.size()), &header[3]);
    ReplyData(DBUS_CMD_VAR, header);
    return;
  }
  if (listed_ == variables.size()) {
    Reply(DBUS_CMD_EOT);
    state_ = State::DirDone;
    return;
  }
  const Variable& variable = variables[listed_++];
  ++listedCount;
  std::vector<std::uint8_t> header(13, 0);
  header[0] = static_cast<std::uint8_t>(variable.data.size() & 0xFF);
  header[1] = static_cast<std::uint8_t>(variable.data.size() >> 8);
  header[2] = variable.type;
  std::copy_n(variable.name.begin(), std::min<std::size_t>(8, variable.name.size()), &header[3]);
  header[12] = variable.archived ? 0x80 : 0x00;
  ReplyData(DBUS_CMD_VAR, header);
}

void FakeTi83Plus::Commit() {
  std::erase_if(variables, [&](const Variable& v) {
    return v.name == pending_.name && (v.type == 0x05 || v.type == 0x06);
  });
  if (!pending_.archived) {
    freeRam -= std::min<std::uint32_t>(
        freeRam, static_cast<std::uint32_t>(pending_.data.size() + 7 + pending_.name.size()));
  }
  variables.push_back(pending_);
  stored.push_back(pending_);
}

void FakeTi83Plus::OnPacket(std::uint8_t command, std::uint16_t length,
                            const std::vector<std::uint8_t>& data) {
  (void)length;
  switch (state_) {
    case State::Idle:
      break;
    case State::VersionCts:
      if (command == DBUS_CMD_CTS) {
        Reply(DBUS_CMD_ACK);
        if (versionReply) {
          output_.insert(output_.end(), versionReply->begin(), versionReply->end());
        } else {
          // OS 1.19, boot 1.00, battery good, hardware, language English.
          ReplyData(DBUS_CMD_XDP, {1, 19, 1, 0, 0, hardwareVersion, 0x09, 0x00, 0, 0, 0});
        }
        state_ = State::VersionAck;
      }
      return;
    case State::VersionAck:
    case State::DirDone:
    case State::VarAck:
      if (command == DBUS_CMD_ACK) state_ = state_ == State::VarAck ? State::Data : State::Idle;
      return;
    case State::DirAck:
      if (command == DBUS_CMD_ACK) {
        state_ = State::DirListing;
        SendNextVariable();
      } else {
        state_ = State::Idle;  // the end of a free-memory request
      }
      return;
    case State::DirListing:
      if (command == DBUS_CMD_ACK) SendNextVariable();
      return;
    case State::Data:
      if (command == DBUS_CMD_XDP && data.size() == pendingSize_) {
        pending_.data = data;
        Reply(DBUS_CMD_ACK);
        state_ = State::Eot;
        return;
      }
      state_ = State::Idle;
      break;
    case State::RequestAck:
      if (command == DBUS_CMD_ACK) state_ = State::RequestCts;
      return;
    case State::RequestCts:
      if (command == DBUS_CMD_CTS && requested_ != nullptr) {
        Reply(DBUS_CMD_ACK);
        ReplyData(DBUS_CMD_XDP, requested_->data);
        state_ = State::RequestDone;
        return;
      }
      state_ = State::Idle;
      break;
    case State::RequestDone:
      state_ = State::Idle;
      if (command == DBUS_CMD_ACK) return;
      break;
    case State::Eot:
      if (command == DBUS_CMD_EOT) {
        Commit();
        state_ = State::Idle;
        return;
      }
      state_ = State::Idle;
      break;
  }

  switch (command) {
    case DBUS_CMD_RDY:
      Reply(DBUS_CMD_ACK, busy ? 0x0100 : 0x0000);
      break;
    case DBUS_CMD_VER:
      if (crashOnVersion) std::abort();
      Reply(DBUS_CMD_ACK);
      state_ = State::VersionCts;
      break;
    case DBUS_CMD_REQ:
      if (data.size() >= 3 && data[2] == DIR_REQUEST_TYPE) {
        Reply(DBUS_CMD_ACK);
        ReplyData(DBUS_CMD_XDP, {static_cast<std::uint8_t>(freeRam & 0xFF),
                                 static_cast<std::uint8_t>((freeRam >> 8) & 0xFF)});
        listed_ = 0;
        state_ = State::DirAck;
      } else if (data.size() >= 11) {
        // A variable asked for by name: its header, then its data on CTS.
        const std::string name(reinterpret_cast<const char*>(&data[3]),
                               strnlen(reinterpret_cast<const char*>(&data[3]), 8));
        requested.push_back(name);
        requested_ = nullptr;
        for (const Variable& variable : variables) {
          if (variable.name == name) requested_ = &variable;
        }
        Reply(DBUS_CMD_ACK);
        if (requested_ == nullptr) {
          ReplyData(DBUS_CMD_SKP, {DBUS_REJ_SKIP});
        } else {
          const std::uint16_t size =
              requestedSizeAnnounced.value_or(static_cast<std::uint16_t>(requested_->data.size()));
          std::vector<std::uint8_t> header(13, 0);
          header[0] = static_cast<std::uint8_t>(size & 0xFF);
          header[1] = static_cast<std::uint8_t>(size >> 8);
          header[2] = requested_->type;
          std::copy_n(name.begin(), std::min<std::size_t>(8, name.size()), &header[3]);
          header[12] = requested_->archived ? 0x80 : 0x00;
          ReplyData(DBUS_CMD_VAR, header);
          state_ = State::RequestAck;
        }
      } else {
        Reply(DBUS_CMD_ACK);
        ReplyData(DBUS_CMD_SKP, {DBUS_REJ_SKIP});
      }
      break;
    case DBUS_CMD_RTS:
      if (data.size() < 13) break;
      pendingSize_ = static_cast<std::uint16_t>(data[0] | data[1] << 8);
      pending_ = Variable{};
      pending_.type = data[2];
      pending_.name.assign(reinterpret_cast<const char*>(&data[3]),
                           strnlen(reinterpret_cast<const char*>(&data[3]), 8));
      pending_.archived = (data[12] & 0x80) != 0;
      Reply(DBUS_CMD_ACK);
      if (memoryFull || exitOnVariable) {
        ReplyData(DBUS_CMD_SKP,
                  {static_cast<std::uint8_t>(memoryFull ? DBUS_REJ_MEMORY : DBUS_REJ_EXIT)});
        state_ = State::Idle;  // the host's ACK of the skip needs no answer
      } else if (skipExisting &&
                 std::any_of(variables.begin(), variables.end(),
                             [&](const Variable& v) { return v.name == pending_.name; })) {
        ReplyData(DBUS_CMD_SKP, {DBUS_REJ_SKIP});
        state_ = State::Idle;
      } else {
        Reply(DBUS_CMD_CTS);
        state_ = State::VarAck;
      }
      break;
    default:
      break;  // ACK, EOT and the rest need no answer here
  }
}

FindResult FakeCableFinder::Find(CableChoice choice) {
  asked.push_back(choice);
  return {FoundCable{calculator_.MakeCable(), CALC_TI83P, "fake cable"}, {}};
}

}  // namespace orlix::link::testing
