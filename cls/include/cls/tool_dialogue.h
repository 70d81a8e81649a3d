// Texts of the tool dialogue that the program editions choose between.
#pragma once

#include <string_view>

#include "text/cp866.h"
#include "text/shared_texts.h"

namespace ranvek {

inline constexpr std::string_view kFirstToolTitle = "Загрузка инструмента! T="_cp866;
inline constexpr std::string_view kNextToolTitle = "Смена инструмента! T="_cp866;
inline constexpr std::string_view kToolParameters = "Введите параметры инструмента:\n"_cp866;
inline constexpr std::string_view kNextToolParameters = "Введите параметры следующего инструмента:\n"_cp866;
inline constexpr std::string_view kOutOfRange = "Число вне допустимого диапазона, повторите ввод.\n"_cp866;

}  // namespace ranvek
