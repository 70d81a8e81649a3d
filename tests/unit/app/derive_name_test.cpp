// The CLS file name derived from the typed name of the control program.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/entry.h"

namespace ranvek {
namespace {

TEST(DeriveOutputName, Table) {
  struct Row {
    std::string_view input;
    std::string_view output;
  };
  const Row rows[] = {
      {"DET.UP", "DET.cls"},
      {"det.up", "det.cls"},
      {"a.b.c", "a.cls"},
      {"A.TOOLONGEXT", "A.cls"},
      {"FLANGE12", "FLANGE12.cls"},
      {"BRACKET12345", "BRACKET1.cls"},
      {"P1", "P1.cls"},
      {".UP", ".cls"},
      {"DET.", "DET.cls"},
      {"sub/DET.UP", "sub/DET.cls"},
      {"", ".cls"},
      // The 15th character is never searched.
      {"ABCDEFGHIJKLMN.", "ABCDEFGH.cls"},
      // The longest names: the first "." as 12th, 13th and 14th character.
      {"ABCDEFGHIJK.UPR", "ABCDEFGHIJK.cls"},
      {"ABCDEFGHIJKL.UP", "ABCDEFGHIJKL.cls"},
      {"ABCDEFGHIJKLM.U", "ABCDEFGHIJKLM.cls"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "name " << row.input);
    OutputName name;
    name.fill('#');
    deriveOutputName(row.input, name);
    EXPECT_EQ(std::string_view(name.data()), row.output);  // stops at the terminator
  }
}

}  // namespace
}  // namespace ranvek
