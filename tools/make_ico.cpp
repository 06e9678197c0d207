// Build-time tool: packs PNG images into one Windows icon file (.ico) for the program's icon group.
// Images under 256 pixels go in as 32-bit DIBs (what every Windows icon loader reads); the 256-pixel
// image keeps its PNG form, as Windows expects at that size.
// Usage: make_ico OUT.ico IMAGE.png...
#include <png.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> entry;  // the bytes the icon file carries for this image
};

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// BITMAPINFOHEADER (height doubled for the mask), BGRA rows bottom-up, then an empty AND mask.
std::vector<std::uint8_t> dib_entry(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& bgra) {
  const std::uint32_t mask_row = (width + 31) / 32 * 4;
  std::vector<std::uint8_t> out;
  put32(out, 40);
  put32(out, width);
  put32(out, height * 2);
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);  // BI_RGB
  put32(out, width * height * 4 + mask_row * height);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  for (std::uint32_t row = height; row-- > 0;) {
    const auto* start = bgra.data() + static_cast<size_t>(row) * width * 4;
    out.insert(out.end(), start, start + static_cast<size_t>(width) * 4);
  }
  out.insert(out.end(), static_cast<size_t>(mask_row) * height, 0);
  return out;
}

bool read_image(const std::string& path, Image& image) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  if (png.empty() || !png_image_begin_read_from_memory(&decoded, png.data(), png.size())) return false;
  decoded.format = PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> bgra(PNG_IMAGE_SIZE(decoded));
  if (!png_image_finish_read(&decoded, nullptr, bgra.data(), 0, nullptr)) return false;
  image.width = decoded.width;
  image.height = decoded.height;
  if (image.width > 256 || image.height > 256) return false;
  image.entry = image.width == 256 ? png : dib_entry(image.width, image.height, bgra);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_ico OUT.ico IMAGE.png...\n";
    return 2;
  }
  std::vector<Image> images;
  for (int i = 2; i < argc; ++i) {
    Image image;
    if (!read_image(argv[i], image)) {
      std::cerr << "make_ico: not a PNG of at most 256 x 256 pixels: " << argv[i] << "\n";
      return 1;
    }
    images.push_back(std::move(image));
  }

  std::vector<std::uint8_t> out;
  put16(out, 0);
  put16(out, 1);  // icon
  put16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& image : images) {
    out.push_back(image.width == 256 ? 0 : static_cast<std::uint8_t>(image.width));
    out.push_back(image.height == 256 ? 0 : static_cast<std::uint8_t>(image.height));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(image.entry.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(image.entry.size());
  }
  for (const auto& image : images) out.insert(out.end(), image.entry.begin(), image.entry.end());

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) {
    std::cerr << "make_ico: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
