// orlix-convert with pictures: relative paths below --start-dir, and no picture library
// loaded for a document without picture tags.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/picture/picture_fixtures.h"
#include "tests/support/process_run.h"
#include "tests/support/program_file_check.h"
#include "tests/support/test_support.h"

namespace orlix::testing {
namespace {

class ConvertCommandTest : public ::testing::Test {
 protected:
  // Runs orlix-convert with the dynamic loader telling which libraries it opens.
  int Run(const std::string& document, const std::string& startDir) {
    ProcessOptions options;
    options.environment = {"LD_DEBUG=libs"};
    const ProcessRun run =
        RunProcess(ORLIX_CONVERT_PATH,
                   {"--start-dir", startDir, "-o", dir_.File("OUT.8xp"), document}, options);
    stdout_ = run.out;
    stderr_ = run.err;
    return run.status;
  }
  bool Loaded(const std::string& library) const {
    return stderr_.find("calling init: ") != std::string::npos &&
           stderr_.find(library) != std::string::npos;
  }

  TempDir dir_;
  std::string stdout_;
  std::string stderr_;
};

TEST_F(ConvertCommandTest, RelativePicturePathsStartAtTheStartFolder) {
  std::filesystem::create_directory(dir_.File("pics"));
  auto picture = HalvesPicture(8, 1);
  ASSERT_TRUE(SaveBmp(*picture, dir_.File("pics/a.bmp")));
  WriteBytes(dir_.File("doc.txt"), "Hi<IMG:pics\\a.bmp:100%:384>");
  ASSERT_EQ(Run(dir_.File("doc.txt"), dir_.Path().string()), 0) << stdout_;
  EXPECT_NE(stdout_.find("\nINFO : Picture conversion pics\\a.bmp\n"
                         "INFO : Size of the converted picture : 11 bytes\n"
                         "INFO : Picture successfully converted\n"),
            std::string::npos)
      << stdout_;
  const Bytes file = ReadBytes(dir_.File("OUT.8xp"));
  EXPECT_EQ(CheckProgramFile(file), "");
  EXPECT_BYTES_EQ((Bytes{'H', 'i', 0x00, 0xFD, 0x01, 0x08, 0xF0, 0, 0, 0, 0, 0, 0, 0xFE}),
                  ContentOf(file));
  EXPECT_TRUE(Loaded("libSDL2_image")) << stderr_;
}

TEST_F(ConvertCommandTest, PlainTextLoadsNoPictureLibrary) {
  WriteBytes(dir_.File("doc.txt"), "Hi\r\n<center>Title<center> <IMG no tag");
  ASSERT_EQ(Run(dir_.File("doc.txt"), dir_.Path().string()), 0) << stdout_;
  ASSERT_NE(stderr_.find("calling init: "), std::string::npos) << "no loader trace";
  EXPECT_EQ(stderr_.find("libSDL2"), std::string::npos) << stderr_;
  EXPECT_EQ(stderr_.find("libpng"), std::string::npos);
}

}  // namespace
}  // namespace orlix::testing
