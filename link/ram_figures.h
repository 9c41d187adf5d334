// How much RAM a program takes on a TI-83 Plus and how much it needs free to run. The
// converter's memory budget will own these figures; the send checks read them here.
#pragma once

#include <cstdint>
#include <string_view>

namespace orlix::link {

// A program's entry in the calculator's variable table: type, second type byte,
// version, two address bytes, page, name length, then the name itself.
inline constexpr std::uint32_t VAT_ENTRY_FIXED = 7;

// Bytes a program variable takes in RAM: its data (with the two-byte length field at
// its start, as in the file) and its variable-table entry.
constexpr std::uint32_t ProgramRamSize(std::uint32_t dataSize, std::size_t nameLength) {
  return dataSize + VAT_ENTRY_FIXED + static_cast<std::uint32_t>(nameLength);
}

// Free RAM needed to run an assembly program once it is stored: the calculator copies
// the program to userMem and runs the copy, so about its size again; and when the
// reader is archived, the launcher brings it into RAM (`archivedReaderRam`, 0 when
// the reader is in RAM or unknown).
constexpr std::uint32_t RunRamNeeded(std::uint32_t programRamSize,
                                     std::uint32_t archivedReaderRam) {
  return programRamSize + archivedReaderRam;
}

}  // namespace orlix::link
