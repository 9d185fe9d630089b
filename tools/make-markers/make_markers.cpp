// make-markers: draws each printed marker of the target database as a PNG.
//
// A marker is the partner's branding around a tag36h11 fiducial: a coloured
// frame, the partner's name in a band at the top, the tag's black-and-white
// cells in the middle and the app's name at the bottom. The fiducial is what
// a tracker locks on to; the branding tells the user whose marker it is.
//
//   make-markers <database.json> [font.ttf]
//
// Reads the database (names, image files, printed sizes, tag ids) and writes
// every image next to it.
#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Rgb {
  unsigned char r, g, b;
};

struct Canvas {
  int w, h;
  std::vector<Rgb> px;
  Canvas(int width, int height)
      : w(width), h(height), px(static_cast<std::size_t>(width * height), Rgb{255, 255, 255}) {}
  void Fill(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) px[static_cast<std::size_t>(y * w + x)] = c;
  }
  void Blend(int x, int y, Rgb c, unsigned char a) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    Rgb& d = px[static_cast<std::size_t>(y * w + x)];
    auto mix = [a](unsigned char s, unsigned char t) {
      return static_cast<unsigned char>((s * a + t * (255 - a)) / 255);
    };
    d = {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b)};
  }
};

// Draws `text` centred on (cx, baseline) at `pixels` height.
void Text(Canvas& c, FT_Face face, const std::string& text, int cx, int baseline, int pixels, Rgb colour) {
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  int width = 0;
  for (unsigned char ch : text) {
    if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT)) continue;
    width += static_cast<int>(face->glyph->advance.x >> 6);
  }
  int pen = cx - width / 2;
  for (unsigned char ch : text) {
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER)) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row)
      for (unsigned col = 0; col < bm.width; ++col)
        c.Blend(pen + face->glyph->bitmap_left + static_cast<int>(col),
                baseline - face->glyph->bitmap_top + static_cast<int>(row), colour, bm.buffer[row * bm.pitch + col]);
    pen += static_cast<int>(face->glyph->advance.x >> 6);
  }
}

void WritePng(const Canvas& c, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error(path + ": cannot be written");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error(path + ": PNG encoding failed");
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(c.w), static_cast<png_uint_32>(c.h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < c.h; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(&c.px[static_cast<std::size_t>(y * c.w)]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

const std::map<std::string, Rgb> kBrand = {
    {"NorvaneAR", {138, 0, 203}}, {"Ardena", {200, 32, 44}},  {"Belmira", {0, 128, 128}},
    {"Corvina", {226, 110, 0}},   {"Delvara", {24, 74, 170}}, {"Estrona", {30, 140, 60}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make-markers <database.json> [font.ttf]\n";
    return 2;
  }
  const std::filesystem::path db = argv[1];
  const std::string font = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  std::ifstream in(db);
  if (!in) {
    std::cerr << db << ": cannot be read\n";
    return 2;
  }
  const nlohmann::json doc = nlohmann::json::parse(in);
  FT_Library ft;
  FT_Face face;
  if (FT_Init_FreeType(&ft) || FT_New_Face(ft, font.c_str(), 0, &face)) {
    std::cerr << font << ": cannot load the font\n";
    return 2;
  }
  apriltag_family_t* fam = tag36h11_create();
  try {
    for (const auto& t : doc.at("targets")) {
      const std::string name = t.at("name").get<std::string>();
      const int tag = t.at("tag").get<int>();
      const double width = t.at("width").get<double>(), height = t.at("height").get<double>();
      // 4000 pixels per metre: 0.2 m prints at about 100 dpi.
      const int w = static_cast<int>(width * 4000 + 0.5), h = static_cast<int>(height * 4000 + 0.5);
      Canvas c(w, h);
      const Rgb brand = kBrand.count(name) ? kBrand.at(name) : Rgb{60, 60, 60};
      const int frame = w / 40;
      c.Fill(0, 0, w, h, brand);
      c.Fill(frame, frame, w - frame, h - frame, {255, 255, 255});
      // Name band.
      const int band = h / 8;
      c.Fill(frame, frame, w - frame, frame + band, brand);
      Text(c, face, name, w / 2, frame + band * 3 / 4, band * 6 / 10, {255, 255, 255});
      // The fiducial: total_width cells with its white quiet zone, centred.
      image_u8_t* im = apriltag_to_image(fam, tag);
      const int cells = im->width;
      const int cell = (w - 2 * frame) / (cells + 1);
      const int side = cell * cells;
      const int x0 = (w - side) / 2, y0 = frame + band + (h - 2 * frame - band - h / 10 - side) / 2;
      for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
          const unsigned char v = im->buf[y * im->stride + x];
          c.Fill(x0 + x * cell, y0 + y * cell, x0 + (x + 1) * cell, y0 + (y + 1) * cell, Rgb{v, v, v});
        }
      // The library does not export its image destructor; the image is two
      // plain allocations.
      std::free(im->buf);
      std::free(im);
      Text(c, face, "NORVANE AR", w / 2, h - frame - h / 30, h / 22, brand);
      const std::string file = (db.parent_path() / t.at("image").get<std::string>()).string();
      WritePng(c, file);
      std::cout << file << ": " << w << " x " << h << ", tag36h11 id " << tag << '\n';
    }
  } catch (const std::exception& e) {
    std::cerr << db << ": " << e.what() << '\n';
    return 2;
  }
  tag36h11_destroy(fam);
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
  return 0;
}
