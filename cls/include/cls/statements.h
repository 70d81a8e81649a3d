// The statements of the CLS file, each template as it is written.
#pragma once

#include <string_view>

#include "text/format.h"

namespace ranvek {

inline constexpr std::string_view kGoto = "GOTO/";
inline constexpr std::string_view kFrom = "FROM/";
inline constexpr std::string_view kFedrat = "FEDRAT/";

inline constexpr Statement kPointStatement{"%s%.4f,%.4f,%.4f\n"};  // with kGoto or kFrom
inline constexpr Statement kFeedStatement{"%s%.4f\n"};             // with kFedrat
inline constexpr Statement kArcEndMove{"GOTO/%.4f,%.4f,%.4f\n"};   // also the return on a tool change

inline constexpr Statement kToolPath{"TOOL PATH/%s,TOOL,F%sR%s\n"};
inline constexpr Statement kMillData{"TLDATA/MILL,%.4f,%.4f,%.4f,%.4f,%.4f\n"};
inline constexpr Statement kBarrelData{"TLDATA/BARREL,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%.4f\n"};
inline constexpr Statement kMachineSystem{"MSYS/0.0000,0.0000,0.0000,1.00,0.00,0.00,0.00,1.00,0.00\n"};
inline constexpr Statement kPaintPath{"PAINT/PATH\n"};
inline constexpr Statement kPaintTool{"PAINT/TOOL,FULL,1\n"};
inline constexpr Statement kPaintColour{"PAINT/COLOR,4\n"};
inline constexpr Statement kSpindleOn{"SPINDL/RPM,250,CLW,RANGE,4\n"};
inline constexpr Statement kSpindleOff{"SPINDL/OFF\n"};
inline constexpr Statement kToolUnload{"PAINT/TOOL,NOMORE\n"};
inline constexpr Statement kFinalFeed{"FEDRAT/1200\n"};
inline constexpr Statement kEndOfPath{"END-OF-PATH"};

// Arc statements by plane and sense: the axis is +1 on the plane's normal for
// G2, -1 for G3.
inline constexpr Statement kArcXYClockwise{
    "CIRCLE/%.4f,%.4f,%.4f,0.000000,0.000000,1.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n"};
inline constexpr Statement kArcXYCounterClockwise{
    "CIRCLE/%.4f,%.4f,%.4f,0.000000,0.000000,-1.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n"};
inline constexpr Statement kArcXZClockwise{
    "CIRCLE/%.4f,%.4f,%.4f,0.000000,1.000000,0.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n"};
inline constexpr Statement kArcXZCounterClockwise{
    "CIRCLE/%.4f,%.4f,%.4f,0.000000,-1.000000,0.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n"};
inline constexpr Statement kArcYZClockwise{
    "CIRCLE/%.4f,%.4f,%.4f,1.000000,0.000000,0.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n"};
inline constexpr Statement kArcYZCounterClockwise{
    "CIRCLE/%.4f,%.4f,%.4f,-1.000000,0.000000,0.000000,%.4f,0.0600,0.0500,%.4f,%.4f\n"};

}  // namespace ranvek
