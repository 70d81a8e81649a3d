// The three numbers of a move as the family writes it: after "GOTO/", each
// an optional minus, one to three digits, a point and four decimals, with
// commas between.  These are most of the bytes of a CLS file, so they are
// read without a loop over the digits; any other way of writing a move is
// left to the reader's careful way (scanNumber), which gives the same values:
// the same digits make the same integer, divided by the same power of ten.
#pragma once

#include <array>
#include <string_view>

namespace ranvek::view {

// `numbers` must have 3 readable bytes before it and 8 past its end.  False
// when they are not written so; `values` then is undefined.
bool readMoveNumbers(std::string_view numbers, std::array<double, 3>& values);

}  // namespace ranvek::view
