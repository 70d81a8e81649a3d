/*
 * Checks that the _cp866 literal turns a Cyrillic word into one code page 866 byte per letter.
 */
#include "text/cp866.h"
#include <gtest/gtest.h>
using namespace ranvek;
TEST(Cp866, Neuron) { EXPECT_EQ("НЕЙРОН"_cp866, "\x8D\x85\x89\x90\x8E\x8D"); }
