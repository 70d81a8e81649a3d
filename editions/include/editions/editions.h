// The three programs of the family: ranvek, and the two earlier ones.
#pragma once

#include "cls/edition.h"

namespace ranvek {

extern const Edition kRanvek;
extern const Edition kRanvekB;
extern const Edition kRanvekA;

}  // namespace ranvek
