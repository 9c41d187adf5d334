#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace orlix::shell {
namespace {

TEST(EditorArgumentsTest, OneFileOptionsAndMistakes) {
  const struct {
    std::vector<std::string> arguments;
    bool help;
    bool version;
    std::string file;
    bool note;
    bool error;
  } cases[] = {
      {{}, false, false, "", false, false},
      {{"cours.txt"}, false, false, "cours.txt", false, false},
      {{"a.txt", "b.txt"}, false, false, "a.txt", true, false},
      {{"--help"}, true, false, "", false, false},
      {{"-h", "a.txt"}, true, false, "a.txt", false, false},
      {{"--version"}, false, true, "", false, false},
      {{"--", "-notes.txt"}, false, false, "-notes.txt", false, false},
      {{"-"}, false, false, "-", false, false},
      {{"--frobnicate", "a.txt"}, false, false, "", false, true},
  };
  for (const auto& c : cases) {
    const EditorArguments read = ReadEditorArguments(c.arguments);
    const std::string name = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(read.help, c.help) << name;
    EXPECT_EQ(read.version, c.version) << name;
    EXPECT_EQ(read.file, c.file) << name;
    EXPECT_EQ(!read.note.empty(), c.note) << name;
    EXPECT_EQ(!read, c.error) << name;
  }
}

}  // namespace
}  // namespace orlix::shell
