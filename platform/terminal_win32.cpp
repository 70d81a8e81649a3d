// The Windows console shows and reads code page 866 itself once its code
// pages are set for the run (ConsoleSession): nothing to translate here.
#include "platform/terminal.h"

namespace ranvek {

Terminal::Terminal(const char*) {}
Terminal::~Terminal() = default;

void Terminal::write(std::FILE* out, std::string_view text) const {
  std::fwrite(text.data(), 1, text.size(), out);
}

Decoded Terminal::decode(std::span<const unsigned char>, unsigned char&) const { return Decoded::Invalid; }

}  // namespace ranvek
