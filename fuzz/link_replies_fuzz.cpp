// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as what a calculator sends back during a send, through the real link
// libraries and the reply guard: whatever they are, the send ends, and when nothing was
// sent it says why. The first byte picks the way:
//   bit 0 clear   every byte the calculator sends on the link port
//   bit 0 set     every byte it sends on DirectLink
//   bits 0 and 1  on DirectLink, a well-formed exchange up to the ORLIX of our reader's
//                 size being read back (a reader goes with the send), then the bytes as
//                 the answer to that request
//   bits 0 to 2   the same, the answer's two virtual packets (the variable's header and
//                 its contents) framed from fields the bytes give
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "convert/reader_file.h"
#include "convert/run.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/keeping_sink.h"
#include "link/cables.h"
#include "link/sender.h"
#include "tests/link/packet_writer.h"
// After the libraries' main headers, which they need.
#include <dusb_cmd.h>
#include <dusb_rpkt.h>
#include <dusb_vpkt.h>

namespace {

using namespace orlix;
using link::testing::DirectLinkRawPacket;
using link::testing::DirectLinkVirtualPacket;
using link::testing::PacketBytes;
using link::testing::PutBig;
using link::testing::PutDirectLinkGiven;
using link::testing::PutDirectLinkNotGiven;

// The calculator's side of the cable: takes every byte the host sends, gives the input's.
struct Replay {
  static constexpr link::testing::StreamCableNames CABLE{CABLE_ILP, "ILP", "Replayed calculator",
                                                         "Bytes from the fuzzer"};
  PacketBytes bytes;
  std::size_t at = 0;

  int Take(const std::uint8_t*, std::uint32_t) { return 0; }
  int Give(std::uint8_t* data, std::uint32_t length) {
    if (bytes.size() - at < length) return ERROR_READ_TIMEOUT;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, data);
    at += length;
    return 0;
  }
  bool HasOutput() const { return at < bytes.size(); }
};
Replay replay;

class ReplayFinder final : public link::CableFinder {
 public:
  CalcModel protocol = CALC_TI83P;
  link::FindResult Find(link::CableChoice) override {
    link::CablePtr cable(ticables_handle_new(CABLE_ILP, PORT_1));
    if (cable) link::testing::StreamCable<Replay>::Attach(cable.get(), &replay);
    return {link::FoundCable{std::move(cable), protocol, "replayed cable"}, {}};
  }
};

class AnsweringReporter final : public link::SendReporter {
 public:
  void Step(const std::string&) override {}
  void Warning(const std::string&) override {}
  void Progress(int) override {}
  bool Confirm(link::Question, const std::string&) override { return true; }
};

// A small converted document, written once, its folder removed at the end.
struct Program {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orlix-fuzz-link-" + std::to_string(getpid()));
  std::string path = (folder / "COURS.8xp").string();
  Program() {
    std::filesystem::create_directories(folder);
    convert::ConversionRequest request;
    request.text = "Notes\r\n";
    request.programPath = path;
    request.startDir = folder.string();
    orlix::fuzz::KeepingSink sink;
    convert::ConvertDocument(std::move(request), sink);
  }
  ~Program() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const std::string& ProgramPath() {
  static const Program program;
  return program.path;
}

void Append(PacketBytes& out, const PacketBytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// The raw acknowledgement of a packet the host sent.
const PacketBytes ACK = DirectLinkRawPacket(DUSB_RPKT_VIRT_DATA_ACK, PacketBytes{0xE0, 0x00});

// What a TI-84 Plus holding an ORLIX of our reader's size sends, from the ready check to
// the host's request for that ORLIX (the acknowledgement of it included).
PacketBytes ExchangeToTheReadBack() {
  PacketBytes out;
  // The ready check: the buffer size, then the mode set.
  Append(out, DirectLinkRawPacket(DUSB_RPKT_BUF_SIZE_ALLOC, PacketBytes{0, 0, 0, 250}));
  Append(out, ACK);
  Append(out, DirectLinkVirtualPacket(DUSB_VPKT_MODE_SET, {}));
  // The version: the 25 parameters asked for, the product's number and name given.
  Append(out, ACK);
  PacketBytes version;
  PutBig(version, 25, 2);
  for (int place = 0; place < 25; ++place) {
    if (place == 2) {
      PutDirectLinkGiven(version, DUSB_PID_PRODUCT_NUMBER, {0, 0, 0, 0x0A});
    } else if (place == 3) {
      const std::string name = "TI-84 Plus";
      PacketBytes value(name.begin(), name.end());
      value.push_back(0);
      PutDirectLinkGiven(version, DUSB_PID_PRODUCT_NAME, value);
    } else {
      PutDirectLinkNotGiven(version, 0);
    }
  }
  Append(out, DirectLinkVirtualPacket(DUSB_VPKT_PARM_DATA, version));
  // The variable list: ORLIX, archived, then its end.
  Append(out, ACK);
  PacketBytes entry{0, 5, 'O', 'R', 'L', 'I', 'X', 0};
  PutBig(entry, 3, 2);
  PacketBytes size;
  PutBig(size, static_cast<std::uint32_t>(convert::READER_DATA_SIZE), 4);
  PutDirectLinkGiven(entry, DUSB_AID_VAR_SIZE, size);
  PutDirectLinkGiven(entry, DUSB_AID_VAR_TYPE, {0xF0, 0x07, 0x00, 0x06});
  PutDirectLinkGiven(entry, DUSB_AID_ARCHIVED, {1});
  Append(out, DirectLinkVirtualPacket(DUSB_VPKT_VAR_HDR, entry));
  Append(out, DirectLinkVirtualPacket(DUSB_VPKT_EOT, {}));
  // The free memory.
  Append(out, ACK);
  PacketBytes memory;
  PutBig(memory, 2, 2);
  PutDirectLinkGiven(memory, DUSB_PID_FREE_RAM, {0, 0, 0, 0, 0, 0, 0x5D, 0xC0});
  PutDirectLinkGiven(memory, DUSB_PID_FREE_FLASH, {0, 0, 0, 0, 0, 0x08, 0, 0});
  Append(out, DirectLinkVirtualPacket(DUSB_VPKT_PARM_DATA, memory));
  // The request for ORLIX.
  Append(out, ACK);
  return out;
}

// Reads the input's fields in order; past its end, zeros.
struct Fields {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint32_t Next(int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | (at < size ? data[at++] : 0);
    return value;
  }
};

// The answer to the read-back from fields: which attributes the header gives and at what
// width, the size it announces, how long the contents are and what their own header
// announces, their head bytes; the contents then filled with the input's bytes.
PacketBytes FramedReadBack(const std::uint8_t* data, std::size_t size) {
  Fields fields{data, size};
  const std::uint32_t given = fields.Next(1);
  const std::uint32_t sizeWidth = fields.Next(1) % 8;
  const std::uint32_t announced = fields.Next(4);
  const std::uint32_t contentsSize = fields.Next(2) % 4096;
  const std::uint32_t contentsAnnounced = fields.Next(4);
  const std::uint32_t version = fields.Next(1);

  PacketBytes header{0, 5, 'O', 'R', 'L', 'I', 'X', 0};
  PutBig(header, 3, 2);
  if ((given & 1) != 0) {
    PutDirectLinkGiven(header, DUSB_AID_ARCHIVED, {1});
  } else {
    PutDirectLinkNotGiven(header, DUSB_AID_ARCHIVED);
  }
  if ((given & 2) != 0) {
    PutDirectLinkGiven(header, DUSB_AID_VAR_VERSION, {0, 0, 0, 0});
  } else {
    PutDirectLinkNotGiven(header, DUSB_AID_VAR_VERSION);
  }
  if ((given & 4) != 0) {
    PacketBytes value;
    PutBig(value, announced, 4);
    value.resize(sizeWidth, 0);
    PutDirectLinkGiven(header, DUSB_AID_VAR_SIZE, value);
  } else {
    PutDirectLinkNotGiven(header, DUSB_AID_VAR_SIZE);
  }

  // The length word and the head of ours, its version from the input; then the rest.
  PacketBytes contents{static_cast<std::uint8_t>(convert::READER_BODY_SIZE & 0xFF),
                       static_cast<std::uint8_t>(convert::READER_BODY_SIZE >> 8)};
  contents.insert(contents.end(), convert::READER_HEAD.begin(), convert::READER_HEAD.end() - 1);
  contents.push_back(static_cast<std::uint8_t>(version));
  while (fields.at < size) contents.push_back(static_cast<std::uint8_t>(fields.Next(1)));
  contents.resize(contentsSize, 0xC9);

  PacketBytes out = DirectLinkVirtualPacket(DUSB_VPKT_VAR_HDR, header);
  Append(out,
         DirectLinkVirtualPacket(
             DUSB_VPKT_VAR_CNTS, contents, 250,
             (given & 8) != 0 ? std::optional<std::uint32_t>(contentsAnnounced) : std::nullopt));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& path = ProgramPath();
  const std::uint8_t way = data[0];
  const bool directLink = (way & 1) != 0;
  const bool readBack = directLink && (way & 2) != 0;
  ReplayFinder finder;
  finder.protocol = directLink ? CALC_TI84P_USB : CALC_TI83P;
  replay.at = 0;
  replay.bytes.clear();
  if (readBack) {
    static const PacketBytes exchange = ExchangeToTheReadBack();
    replay.bytes = exchange;
    if ((way & 4) != 0) {
      Append(replay.bytes, FramedReadBack(data + 1, size - 1));
    } else {
      replay.bytes.insert(replay.bytes.end(), data + 1, data + size);
    }
  } else {
    replay.bytes.assign(data + 1, data + size);
  }
  link::TilibsBackend backend(finder);
  AnsweringReporter reporter;
  link::SendRequest request;
  request.files = {path};
  if (readBack) request.readerFile = ORLIX_READER_8XP;
  const link::SendOutcome outcome = backend.Send(request, reporter);
  FUZZ_CHECK(outcome.sent || !outcome.reason.empty(), "a send that failed says why");
  return 0;
}
