// The three-line control program converted under НЕЙРОН with the approach
// point 0, 0, 100, the typed name DET.UP and a cylindrical mill of diameter 10
// and corner radius 2 (L 50, angles 0): the control program, the operator's
// tool answers and the CLS file it gives, byte for byte.
#pragma once

#include <string_view>

namespace ranvek::test {

inline constexpr std::string_view kWorkedProgram = "T1\nG1 X10 Y20 Z5 F300\nG2 X20 Y10 I20 J20\n";
inline constexpr std::string_view kWorkedToolAnswers = "1\n10\n2\n50\n0\n0\n";
inline constexpr std::string_view kWorkedCls =
    "TOOL PATH/DET.UP,TOOL,F10R2\r\n"
    "TLDATA/MILL,10.0000,2.0000,50.0000,0.0000,0.0000\r\n"
    "MSYS/0.0000,0.0000,0.0000,1.00,0.00,0.00,0.00,1.00,0.00\r\n"
    "PAINT/PATH\r\n"
    "PAINT/TOOL,FULL,1\r\n"
    "PAINT/COLOR,4\r\n"
    "FROM/0.0000,0.0000,100.0000\r\n"
    "SPINDL/RPM,250,CLW,RANGE,4\r\n"
    "FEDRAT/300.0000\r\n"
    "GOTO/10.0000,20.0000,5.0000\r\n"
    "CIRCLE/20.0000,20.0000,5.0000,0.000000,0.000000,1.000000,10.0000,0.0600,0.0500,10.0000,2.0000\r\n"
    "GOTO/20.0000,10.0000,5.0000\r\n"
    "FEDRAT/1200\r\n"
    "GOTO/0.0000,0.0000,100.0000\r\n"
    "SPINDL/OFF\r\n"
    "PAINT/TOOL,NOMORE\r\n"
    "END-OF-PATH";

}  // namespace ranvek::test
