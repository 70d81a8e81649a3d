// One conversion over memory: a control program and the operator's tool
// answers in, the CLS file out, with the approach point 0, 0, 100 and the
// typed name DET.UP.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cls/converter.h"
#include "editions/editions.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "tests/unit/memory_file.h"

namespace ranvek::test {

// A cylindrical mill of diameter 10 and corner radius 2, L 50, angles 0.
inline constexpr std::string_view kToolAnswers = "1 10 2 50 0 0\n";
inline constexpr std::string_view kToolGroupEnd = "SPINDL/RPM,250,CLW,RANGE,4\r\n";
inline constexpr std::string_view kTrailer =
    "FEDRAT/1200\r\nGOTO/0.0000,0.0000,100.0000\r\nSPINDL/OFF\r\nPAINT/TOOL,NOMORE\r\nEND-OF-PATH";

struct Session {
  int controller = Neuron;
  std::string_view answers = kToolAnswers;
};

// Returns the CLS file.
inline std::string convert(std::string_view program, const Session& session = {}) {
  TextInput input(program);
  std::FILE* cls = std::tmpfile();
  std::FILE* consoleOut = std::fopen("/dev/null", "w");
  MemoryInput consoleIn(session.answers);
  if (cls == nullptr || consoleOut == nullptr || consoleIn.file() == nullptr) {
    ADD_FAILURE() << "cannot open the streams of a run";
    return {};
  }
  TextOutput output(cls);
  Console console(consoleIn.file(), consoleOut);
  Converter converter(kRanvek);
  converter.approachPoint = {0.0f, 0.0f, 100.0f};
  converter.controller = session.controller;
  std::memcpy(converter.toolPathName.data(), "DET.UP", 6);
  converter.input = &input;
  converter.output = &output;
  converter.console = &console;
  converter.run();
  EXPECT_TRUE(output.flush());
  std::string text = contentsOf(cls);
  std::fclose(cls);
  std::fclose(consoleOut);
  return text;
}

// The statements of the motion blocks: what stands between the one tool
// group and the trailer.
inline std::string motionOf(const std::string& cls) {
  const std::size_t start = cls.find(kToolGroupEnd);
  if (start == std::string::npos || cls.size() < kTrailer.size() ||
      cls.compare(cls.size() - kTrailer.size(), kTrailer.size(), kTrailer) != 0) {
    ADD_FAILURE() << "no tool group or no trailer in " << testing::PrintToString(cls);
    return {};
  }
  if (cls.find(kToolGroupEnd, start + 1) != std::string::npos) ADD_FAILURE() << "more than one tool group";
  const std::size_t from = start + kToolGroupEnd.size();
  return cls.substr(from, cls.size() - kTrailer.size() - from);
}

}  // namespace ranvek::test
