#include "cli/options.h"

namespace orlix::cli {

const char* const USAGE =
    "Usage: orlix-convert [--cut-words] [--start-dir DIR] [-o FILE]\n"
    "                     [--send [--cable CABLE] [--to PLACE] [--force]] DOCUMENT\n"
    "\n"
    "Converts a marked-up text document (UTF-8, UTF-16 or Windows-1252) into a\n"
    "TI-83 Plus program file (.8xp) for the ORLIX reader, and prints the conversion\n"
    "log.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE    write the program file to FILE (default: DOCUMENT with\n"
    "                       the extension .8xp); its name up to the last dot, cut\n"
    "                       to 8 characters, names the program on the calculator\n"
    "  --start-dir DIR      base folder of relative picture paths\n"
    "                       (default: the current folder)\n"
    "  --cut-words          let the reader cut words at the end of a line\n"
    "                       (default: never cut the words)\n"
    "  --send               send the program file to the calculator once written\n"
    "                       (messages on stderr; see orlix-send --help)\n"
    "  --cable CABLE        with --send: auto (default), silverlink or directlink\n"
    "  --to PLACE           with --send: ram (default) or archive\n"
    "  --force              with --send: send even when the reader is missing or\n"
    "                       a program of the same name is replaced\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "  --                   end of the options\n"
    "\n"
    "Tags in the document (case-sensitive):\n"
    "  <center>             starts or ends a centred passage; it begins a new line\n"
    "  <inverse>            starts or ends inverse video\n"
    "  <0xHH>               puts the byte HH (two hexadecimal digits) in the program\n"
    "  <IMG:PATH:N%:C>      a BMP, JPEG, GIF or PNG picture at N percent of its\n"
    "                       natural size (at most 96 pixels wide), dark where\n"
    "                       red + green + blue is at most C (0 to 765)\n"
    "  <IMG:PATH:N%:C:M>    the same picture dithered by method M: atk (Atkinson),\n"
    "                       fs (Floyd-Steinberg) or bayer (ordered); C is then\n"
    "                       the dark/light balance, 384 neutral\n"
    "A tag that is not valid stays as text and the log gives a warning.\n"
    "\n"
    "Exit status:\n"
    "  0  the conversion counted no error (there may be warnings)\n"
    "  1  it counted an error: the program file could not be created or written,\n"
    "     or the document is too large for the calculator; no file is written\n"
    "  2  a usage error or a document that can't be read\n"
    "  3  with --send: the program file was written but not sent (stderr says why)\n";

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& options = result.options;
  bool onlyOperands = false;
  std::string sendOptionGiven;  // the first of --cable, --to, --force
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&](const std::string& name, auto& into) {
      if (i + 1 >= args.size()) {
        result.error = "option " + name + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (onlyOperands || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!options.document.empty()) {
        result.error = "only one document can be converted at a time";
        return result;
      }
      options.document = arg;
    } else if (arg == "--") {
      onlyOperands = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--cut-words") {
      options.cutWords = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(arg, options.programPath)) return result;
    } else if (arg.starts_with("--output=")) {
      options.programPath = arg.substr(9);
    } else if (arg == "--start-dir") {
      if (!value(arg, options.startDir)) return result;
    } else if (arg.starts_with("--start-dir=")) {
      options.startDir = arg.substr(12);
    } else if (arg == "--send") {
      options.send = true;
    } else if (ParseSendOption(args, i, options.sendOptions, result.error)) {
      if (!result.error.empty()) return result;
      if (sendOptionGiven.empty()) sendOptionGiven = arg.substr(0, arg.find('='));
    } else {
      result.error = "unknown option " + arg;
      return result;
    }
  }
  if (!options.help && !options.version && options.document.empty()) {
    result.error = "no document given";
  } else if (!options.send && !sendOptionGiven.empty()) {
    result.error = "option " + sendOptionGiven + " goes with --send";
  }
  return result;
}

std::string DefaultProgramPath(const std::string& document) {
  const std::size_t slash = document.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = document.rfind('.');
  if (dot != std::string::npos && dot > nameStart) return document.substr(0, dot) + ".8xp";
  return document + ".8xp";
}

}  // namespace orlix::cli
