// The PNG writer of the stb collection (Debian's libstb-dev), compiled into
// the library here so that every platform writes the same bytes.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

#include "png_writer.h"

namespace ranvek::view::cut {
namespace {

void append(void* context, void* data, int size) {
  auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> encodePng(const std::uint8_t* rgb, int width, int height) {
  std::vector<std::uint8_t> png;
  if (stbi_write_png_to_func(append, &png, width, height, 3, rgb, width * 3) == 0) png.clear();
  return png;
}

}  // namespace ranvek::view::cut
