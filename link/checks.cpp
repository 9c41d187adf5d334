#include "link/checks.h"

#include "link/ram_figures.h"

namespace orlix::link {

std::string GroupDigits(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

const CalculatorVariable* FindProgram(const CalculatorState& calculator, const std::string& name) {
  for (const CalculatorVariable& variable : calculator.variables) {
    const bool program = variable.type == PROGRAM_TYPE || variable.type == PROTECTED_PROGRAM_TYPE;
    if (program && variable.name == name) return &variable;
  }
  return nullptr;
}

CheckResult CheckBeforeSending(const ProgramToSend& program, const CalculatorState& calculator,
                               Destination destination) {
  CheckResult result;
  const std::string& name = program.displayName;

  const CalculatorVariable* reader = nullptr;
  if (program.needsReader) {
    const CalculatorVariable* found = FindProgram(calculator, std::string(READER_NAME));
    if (found != nullptr && found->type == PROTECTED_PROGRAM_TYPE) reader = found;
  }
  const convert::MemoryBudget budget =
      VariableBudget(program.dataSize, reader != nullptr && reader->archived);
  const auto size = static_cast<std::uint32_t>(budget.sizeInRam);

  // The calculator receives a variable into RAM, even one it then archives. A variable
  // it replaces gives back its RAM.
  std::uint32_t freeRam = calculator.freeRam;
  const CalculatorVariable* existing = FindProgram(calculator, program.name);
  if (existing != nullptr && !existing->archived) freeRam += VariableRamSize(existing->size);
  if (size > freeRam) {
    result.refusal = name + " needs " + GroupDigits(size) +
                     " bytes of free RAM and the calculator has " + GroupDigits(freeRam) +
                     " free: delete or archive some variables on the calculator (2nd MEM, "
                     "Mem Mgmt/Del) and send again.";
    return result;
  }

  if (program.needsReader && reader == nullptr && program.name != READER_NAME) {
    result.questions.emplace_back(
        Question::ReaderMissing,
        "The calculator has no ORLIX reader (a protected program named ORLIX, in RAM or "
        "archived): " +
            name + " can't be read without it. Send the reader too.");
  }
  if (existing != nullptr) {
    result.questions.emplace_back(Question::ReplaceVariable,
                                  "The calculator already has a program named " + name + " (" +
                                      GroupDigits(VariableRamSize(existing->size)) + " bytes" +
                                      (existing->archived ? ", archived" : "") +
                                      "): sending replaces it.");
  }

  // Running copies the program, from RAM, or from the archive once it is back in RAM:
  // its size twice in all, and the archived reader's.
  if (budget.neededToRun > freeRam) {
    result.warnings.push_back(
        name + " needs about " + GroupDigits(static_cast<std::uint64_t>(budget.neededToRun)) +
        " bytes of free RAM to run (the calculator copies a program before running it" +
        (reader != nullptr && reader->archived ? ", and brings the archived reader into RAM"
                                               : std::string()) +
        ") and the calculator has " + GroupDigits(freeRam) +
        " free: free some RAM on the calculator, or split the document with "
        "orlix-convert --split.");
  }
  if (destination == Destination::Archive) {
    result.notes.push_back(name +
                           " goes to the archive: unarchive it on the calculator (2nd MEM, Mem "
                           "Mgmt/Del, Prgm) before running it.");
  }
  return result;
}

}  // namespace orlix::link
