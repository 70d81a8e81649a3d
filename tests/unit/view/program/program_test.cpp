// ranvek-view as a whole, through runView.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "platform/command_line.h"
#include "platform/console.h"
#include "tests/unit/memory_file.h"
#include "view/program/program.h"

namespace ranvek::view {
namespace {

// The picture of `arguments` written to standard output, and the status.
std::string pictureOf(std::vector<Argument> arguments, int& status) {
  std::FILE* picture = std::tmpfile();
  std::FILE* report = std::tmpfile();
  if (picture == nullptr || report == nullptr) return {};
  {
    Console out(stdin, report), err(stdin, report);
    arguments.insert(arguments.begin(), {argumentFromName("-o"), argumentFromName("-")});
    status = runView(arguments, out, err, picture);
  }
  std::fflush(picture);
  const std::string svg = test::contentsOf(picture);
  std::fclose(picture);
  std::fclose(report);
  return svg;
}

// The views' frames: where they lie and how large they are drawn.
std::string framesOf(const std::string& svg) {
  static const std::regex frame("<rect class=\"frame\"[^>]*>");
  std::string frames;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), frame); it != std::sregex_iterator(); ++it) {
    frames += it->str() + "\n";
  }
  return frames;
}

// The views are laid out for the cutting moves, without the far ends of the
// moves to and from the start point, with --cut as without it.
TEST(ViewProgram, TheCutLaysTheViewsOutAsThePlainPicture) {
  const char* name = "APPROACH.cls";
  std::FILE* cls = std::fopen(name, "wb");
  ASSERT_NE(cls, nullptr);
  std::fputs("TOOL PATH/A,TOOL,F10R2\nTLDATA/MILL,10.0000,2.0000,50.0000,0.0000,0.0000\nFROM/0.0000,0.0000,200.0000\n"
             "FEDRAT/300.0000\nGOTO/0.0000,0.0000,2.0000\nGOTO/10.0000,0.0000,-1.0000\nGOTO/10.0000,10.0000,-1.0000\n"
             "GOTO/0.0000,0.0000,200.0000\nEND-OF-PATH\n",
             cls);
  std::fclose(cls);
  int plainStatus = -1, cutStatus = -1;
  const std::string plain = pictureOf({argumentFromName(name)}, plainStatus);
  const std::string cut = pictureOf({argumentFromName("--cut"), argumentFromName(name)}, cutStatus);
  std::remove(name);
  EXPECT_EQ(plainStatus, kClean);
  EXPECT_NE(cutStatus, kTrouble);
  ASSERT_FALSE(framesOf(plain).empty());
  EXPECT_EQ(framesOf(cut), framesOf(plain));
}

}  // namespace
}  // namespace ranvek::view
