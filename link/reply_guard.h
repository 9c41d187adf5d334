// SPDX-License-Identifier: GPL-3.0-or-later
// Holds what the calculator sends to what the request being made can return, before
// libticalcs copies it: a data packet longer than any legitimate answer (the library
// reads some answers into fixed buffers of its own), DirectLink answers whose fields run
// past their packet or lack what the library reads at fixed offsets without looking at
// their size (an error without its code, parameters or a variable's entry cut short), or
// a variable list longer than any calculator holds. Works through libticalcs' event hook,
// on one calculator handle; it keeps the product id a DirectLink calculator gives too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/reader_file.h"
#include "link/tilibs.h"
// After the libraries' main headers, which it needs.
#include <dusb_vpkt.h>

namespace orlix::link {

// The longest data packet each request may be answered with (link-port protocol).
// and the shortest where the library reads a fixed number of bytes of it.
struct ReplyLimit {
  CalcFnctsIdx operation;
  std::uint16_t shortestData;
  std::uint16_t longestData;
};
inline constexpr ReplyLimit REPLY_LIMITS[] = {
    {FNCT_IS_READY, 0, 0},      // an acknowledgement, no data
    {FNCT_GET_VERSION, 8, 16},  // 11 bytes from every TI-83 Plus and TI-84 Plus OS;
                                // libticalcs reads 8 of them, into 32
    {FNCT_GET_DIRLIST, 0, 16},  // free RAM (2 bytes), then a 9- to 13-byte header a variable
    {FNCT_GET_MEMFREE, 0, 16},  // free RAM
    {FNCT_SEND_VAR, 0, 16},     // a skip answer: one byte
    // The one variable read: an ORLIX of our reader's size, to learn its version. Its data
    // may be no longer than its header announced (libticalcs sizes the buffer by it).
    {FNCT_RECV_VAR, 0, static_cast<std::uint32_t>(convert::READER_DATA_SIZE)},
};

// A calculator's variables all have an entry of at least 8 bytes in its 24 KB of user
// RAM, archived ones too: no calculator lists more than about 3,000.
inline constexpr std::uint32_t MOST_LISTED_VARIABLES = 4096;

// DirectLink answers that libticalcs reads at fixed offsets whatever their size: each must
// announce exactly this many bytes.
struct FixedVirtualPacket {
  std::uint16_t type;
  std::uint32_t size;
};
inline constexpr FixedVirtualPacket FIXED_VIRTUAL_PACKETS[] = {
    {DUSB_VPKT_ERROR, 2},      // an error: its code
    {DUSB_VPKT_DELAY_ACK, 4},  // a delay: its length
};
// No DirectLink answer to what we ask comes near this (the longest, the version's
// parameters, is about 200 bytes); the library grows its buffer for as long as the
// packet goes on.
inline constexpr std::uint32_t LONGEST_VIRTUAL_PACKET = 4096;
// What libticalcs reads of a DirectLink variable entry (a variable list's, or the header
// of the variable read): the folder and the name with their ends into buffers of 40
// bytes, then the three attributes it asked for, each of which it looks at whether given
// or not, at least this many bytes of each (0: it checks the size itself).
struct EntryRead {
  CalcFnctsIdx operation;
  std::uint16_t leastSizes[3];
};
inline constexpr EntryRead ENTRY_READS[] = {
    {FNCT_GET_DIRLIST, {4, 4, 1}},  // size, type, archived
    {FNCT_RECV_VAR, {0, 0, 4}},     // archived, version, size
};
inline constexpr std::uint32_t LISTED_NAME_BUFFER = 40;
// The attribute of the variable read that gives its size: its contents must be as long,
// at least a program's length word (the library takes no contents for out of memory)
// and no longer than the longest answer to the read.
inline constexpr std::uint32_t READ_SIZE_PLACE = 2;
inline constexpr std::uint32_t SHORTEST_READ = 2;
// What libticalcs reads of the DirectLink parameters it asked for, by their place in its
// request (it does not look at the ids that come back).
struct ParameterRead {
  CalcFnctsIdx operation;
  std::uint32_t place;
  bool evenIfNotGiven;      // read whether the calculator gave it or not
  std::uint16_t leastSize;  // read at this width
  bool upToItsEnd;          // copied up to its zero
};
inline constexpr ParameterRead PARAMETER_READS[] = {
    {FNCT_GET_VERSION, 3, false, 0, true},  // the product name
    {FNCT_GET_MEMFREE, 0, true, 8, false},  // free RAM
    {FNCT_GET_MEMFREE, 1, true, 8, false},  // free archive
};

class ReplyGuard {
 public:
  enum class Refusal { None, BadLength, BadParameters, BadEntry, MissingValue, EndlessList };

  // Installs the hook on `calc` for the guard's lifetime.
  explicit ReplyGuard(CalcHandle* calc);
  ReplyGuard(const ReplyGuard&) = delete;
  ReplyGuard& operator=(const ReplyGuard&) = delete;
  ~ReplyGuard();

  // Why the last refused operation was stopped (None when nothing was refused).
  Refusal refusal() const { return refusal_; }
  // The product id a DirectLink calculator gave with its version (0x0A TI-84 Plus, 0x1B
  // TI-84 Plus T, ...): libticalcs keeps it only for the models it knows.
  std::optional<std::uint8_t> productId() const { return productId_; }
  // The refusal as a sentence, `doing` as DescribeLinkError takes it.
  std::string Describe(const std::string& doing) const;

 private:
  static int OnEvent(CalcHandle* calc, std::uint32_t count, const CalcEventData* event, void* self);
  int Check(const CalcEventData& event);
  // The first raw packet of a DirectLink virtual packet (its data header) and the ones
  // after it, before the library copies them.
  int CheckRawPacket(std::uint8_t type, std::uint32_t size, const std::uint8_t* data);
  // A whole DirectLink virtual packet, before the library reads it.
  Refusal CheckVirtualPacket(std::uint16_t type, const std::uint8_t* data, std::uint32_t size);
  // Walks the parameters of a DirectLink parameter packet: BadParameters when one runs
  // past it, MissingValue when one lacks what the library reads of it.
  Refusal ReadParameters(const std::uint8_t* data, std::uint32_t size);
  // Walks a DirectLink variable entry; keeps the size the variable read announced.
  Refusal ReadEntry(const std::uint8_t* data, std::uint32_t size);
  int RefuseLength(std::uint32_t announced, std::uint32_t shortest, std::uint32_t longest);

  CalcHandle* calc_;
  ticalcs_event_hook_type previousHook_;
  void* previousUser_;
  CalcFnctsIdx operation_ = CALC_FNCT_LAST;
  std::uint32_t listed_ = 0;
  std::uint32_t announced_ = 0;  // the length of the packet refused
  std::uint32_t shortest_ = 0;   // and what it could have been
  std::uint32_t longest_ = 0;
  std::uint32_t variableSize_ = 0;   // what the variable header of a variable read announced
  bool variableHeaderCame_ = false;  // that header, on DirectLink
  std::uint8_t lastCommand_ = 0;     // of the last packet header received
  // The DirectLink virtual packet being received: whether its first raw packet has come,
  // what it announced and what has come of it.
  bool receivingVirtual_ = false;
  bool headerCame_ = false;
  std::uint32_t virtualAnnounced_ = 0;
  std::uint32_t virtualReceived_ = 0;
  Refusal refusal_ = Refusal::None;
  std::optional<std::uint8_t> productId_;
};

}  // namespace orlix::link
