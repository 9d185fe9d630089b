#pragma once
// Text drawing: glyphs rasterised by FreeType from DejaVu Sans into one atlas
// texture, and the layout of a label's rich text (size and colour tags, line
// breaks, word wrapping, alignment) into glyph quads.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/math.hpp"
#include "platform/render/texture.hpp"

namespace engine {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

// A font face at any pixel size, its glyphs packed into one atlas. The
// atlas keeps a white corner, so plain rectangles can share its texture and
// a screen of images and labels draws in few batches. Laying text out needs
// only the glyphs' places and sizes: their pixels are written into the atlas
// when it is next asked for, so a run that only measures text (headless)
// never makes the atlas's 4 MB.
class Font {
 public:
  struct Glyph {
    float advance = 0;        // pixels to the next pen position
    float left = 0, top = 0;  // bitmap offset from the pen (top: above the baseline)
    int width = 0, height = 0;
    Vec2 uvMin{0}, uvMax{0};
  };

  // DejaVu Sans (fonts-dejavu-core); throws std::runtime_error naming the file
  // when it cannot be read.
  static Font& Default();
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The glyph of a code point at a pixel size; a missing one draws as the
  // face's replacement glyph.
  const Glyph& GetGlyph(char32_t codePoint, int pixelSize);
  float Ascender(int pixelSize) const;   // pixels above the baseline
  float LineHeight(int pixelSize) const;  // baseline to baseline
  float Kerning(char32_t left, char32_t right, int pixelSize);

  // The atlas, with every glyph handed out so far written and applied, and
  // the uv of its white texels.
  const std::shared_ptr<Texture2D>& Atlas();
  Vec2 WhiteUV() const;

 private:
  struct Face;
  std::unique_ptr<Face> face_;
  std::shared_ptr<Texture2D> atlas_;
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
  int penX_ = 0, penY_ = 0, rowHeight_ = 0;
  // Glyph pixels placed but not yet written into the atlas: where they go
  // and their coverage, rows top-down.
  struct Unwritten {
    int x, y, width, height;
    std::vector<std::uint8_t> coverage;
  };
  std::vector<Unwritten> unwritten_;
  bool cleared_ = false;  // the atlas's pixels are clear since the last start afresh
  void Pack(const Glyph& g, const std::uint8_t* bitmap, int pitch, Glyph& out);
  void Reset();
};

// One label laid out inside a box.
class TextLayout {
 public:
  struct Options {
    float pixelSize = 36;  // the label's font size in pixels
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;   // break lines at spaces to fit the box width
    bool richText = true;
    float lineSpacing = 1.0f;
    Color color{1, 1, 1, 1};
  };
  struct Quad {
    Rect rect;  // pixels
    Vec2 uvMin, uvMax;
    Color color;
  };

  // Lays `text` out in `box` (pixels, y up). A width of 0 or less never wraps.
  static TextLayout Make(Font& font, std::string_view text, Rect box, const Options& o);

  const std::vector<Quad>& Quads() const { return quads_; }
  // Size of the laid-out text: the widest line and the lines' total height.
  Vec2 Size() const { return size_; }
  std::size_t LineCount() const { return lines_; }

 private:
  std::vector<Quad> quads_;
  Vec2 size_{0};
  std::size_t lines_ = 0;
};

}  // namespace engine
