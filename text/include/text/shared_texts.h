// Texts that the converters and the viewer say alike.
#pragma once

#include <string_view>

#include "text/cp866.h"

namespace ranvek {

// A number written with a decimal comma: the dialogue's answer and the
// viewer's option refused in the same words.
inline constexpr std::string_view kDecimalComma =
    "Запятая не допускается: дробную часть отделяйте точкой, повторите ввод.\n"_cp866;

}  // namespace ranvek
