// The statements of the CLS file, each template as it is written.
#pragma once

#include <string_view>

namespace ranvek {

inline constexpr std::string_view kGoto = "GOTO/";
inline constexpr std::string_view kFrom = "FROM/";
inline constexpr std::string_view kFedrat = "FEDRAT/";

inline constexpr std::string_view kPointStatement = "%s%.4f,%.4f,%.4f\n";  // with kGoto or kFrom
inline constexpr std::string_view kFeedStatement = "%s%.4f\n";             // with kFedrat
inline constexpr std::string_view kArcEndMove = "GOTO/%.4f,%.4f,%.4f\n";   // also the return on a tool change

inline constexpr std::string_view kToolPath = "TOOL PATH/%s,TOOL,F%sR%s\n";
inline constexpr std::string_view kMillData = "TLDATA/MILL,%.4f,%.4f,%.4f,%.4f,%.4f\n";
inline constexpr std::string_view kBarrelData = "TLDATA/BARREL,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f\n";
inline constexpr std::string_view kMachineSystem = "MSYS/0.0000,0.0000,0.0000,1.00,0.00,0.00,0.00,1.00,0.00\n";
inline constexpr std::string_view kPaintPath = "PAINT/PATH\n";
inline constexpr std::string_view kPaintTool = "PAINT/TOOL,FULL,1\n";
inline constexpr std::string_view kPaintColour = "PAINT/COLOR,4\n";
inline constexpr std::string_view kSpindleOn = "SPINDL/RPM,250,CLW,RANGE,4\n";
inline constexpr std::string_view kSpindleOff = "SPINDL/OFF\n";
inline constexpr std::string_view kToolUnload = "PAINT/TOOL,NOMORE\n";
inline constexpr std::string_view kFinalFeed = "FEDRAT/1200\n";
inline constexpr std::string_view kEndOfPath = "END-OF-PATH";

// Arc statements by plane and sense: the axis is +1 on the plane's normal for
// G2, -1 for G3.
inline constexpr std::string_view kArcXYClockwise =
    "CIRCLE/%.4f,%.4f,%.4f,0.000000,0.000000,1.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n";
inline constexpr std::string_view kArcXYCounterClockwise =
    "CIRCLE/%.4f,%.4f,%.4f,0.000000,0.000000,-1.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n";
inline constexpr std::string_view kArcXZClockwise =
    "CIRCLE/%.4f,%.4f,%.4f,0.000000,1.000000,0.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n";
inline constexpr std::string_view kArcXZCounterClockwise =
    "CIRCLE/%.4f,%.4f,%.4f,0.000000,-1.000000,0.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n";
inline constexpr std::string_view kArcYZClockwise =
    "CIRCLE/%.4f,%.4f,%.4f,1.000000,0.000000,0.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n";
inline constexpr std::string_view kArcYZCounterClockwise =
    "CIRCLE/%.4f,%.4f,%.4f,-1.000000,0.000000,0.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n";

}  // namespace ranvek
