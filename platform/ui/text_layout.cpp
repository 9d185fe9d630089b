/*
 * Turns text into textured quads and keeps the glyph images they draw from. TextLayout::Make
 * parses the string into styled items, breaks them into lines by glyph advance, measures the
 * lines, then places a quad for each glyph that has pixels. Font::GetGlyph renders a new glyph
 * with FreeType and has Pack reserve its place in the atlas. Pack only queues the pixels in
 * unwritten_; Atlas() writes them to the texture, so call it after layout and before drawing.
 */
#include "platform/ui/text_layout.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "platform/engine/log.hpp"

namespace engine {

namespace {
constexpr int kAtlasSize = 1024;
constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kMaxPixelSize = 400;  // bigger text is drawn from glyphs of this size, scaled
}  // namespace

// Owns the FreeType library and the face opened from it. The face must be released before the
// library, and the null checks let the destructor run when the Font constructor throws halfway.
struct Font::Face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  int size = 0;
  void SetSize(int px) {
    // The size is remembered because the metrics, kerning and glyph calls share one face and each
    // sets the size it needs.
    if (px == size) return;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
    size = px;
  }
  ~Face() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

Font& Font::Default() {
  // Built on the first call. If the constructor throws, the next call tries again.
  static Font f(kDefaultFontPath);
  return f;
}

Font::Font(const std::string& path) : face_(std::make_unique<Face>()) {
  if (FT_Init_FreeType(&face_->lib) != 0) throw std::runtime_error("FreeType: cannot start");
  if (FT_New_Face(face_->lib, path.c_str(), 0, &face_->face) != 0)
    throw std::runtime_error(path + ": cannot read the font (is fonts-dejavu-core installed?)");
  // The texture object exists from the start (labels' quads name it); its
  // pixels are made at the first Atlas().
  atlas_ = std::make_shared<Texture2D>(kAtlasSize, kAtlasSize);
  atlas_->SetName("FontAtlas");
  Reset();
}

Font::~Font() = default;

void Font::Reset() {
  glyphs_.clear();
  unwritten_.clear();
  // Makes the next Atlas() wipe the texture before it writes the queued glyphs.
  cleared_ = false;
  // Keeps clear of the white 4 by 4 corner: the first row starts at x 6, and its height of at
  // least 6 puts the second row above the corner.
  penX_ = 6;
  penY_ = 0;
  rowHeight_ = 6;
}

const std::shared_ptr<Texture2D>& Font::Atlas() {
  // No glyph was added since the last call, so the upload is skipped.
  if (cleared_ && unwritten_.empty()) return atlas_;
  if (!cleared_) {
    atlas_->Fill(Color32{255, 255, 255, 0});
    // A white corner for plain rectangles.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) atlas_->SetPixel32(x, y, Color32{255, 255, 255, 255});
    cleared_ = true;
  }
  // Rows are flipped: in a glyph 10 high, coverage row 0 goes to texture row u.y + 9.
  for (const Unwritten& u : unwritten_)
    for (int r = 0; r < u.height; ++r)
      for (int c = 0; c < u.width; ++c)  // coverage rows run top-down, texture rows bottom-up
        atlas_->SetPixel32(u.x + c, u.y + (u.height - 1 - r),
                           Color32{255, 255, 255, u.coverage[static_cast<std::size_t>(r * u.width + c)]});
  unwritten_.clear();
  atlas_->Apply();
  return atlas_;
}

Vec2 Font::WhiteUV() const {
  // The middle of the white corner, so filtering picks up no neighbouring glyph.
  return Vec2(2.0f / kAtlasSize, 2.0f / kAtlasSize);
}

float Font::Ascender(int px) const {
  face_->SetSize(std::min(px, kMaxPixelSize));
  float s = px > kMaxPixelSize ? static_cast<float>(px) / kMaxPixelSize : 1.0f;
  // FreeType gives this in 1/64 pixel. For px 800 the face is set to 400 and the result doubled;
  // LineHeight and Kerning do the same.
  return static_cast<float>(face_->face->size->metrics.ascender) / 64.0f * s;
}

float Font::LineHeight(int px) const {
  face_->SetSize(std::min(px, kMaxPixelSize));
  float s = px > kMaxPixelSize ? static_cast<float>(px) / kMaxPixelSize : 1.0f;
  return static_cast<float>(face_->face->size->metrics.height) / 64.0f * s;
}

float Font::Kerning(char32_t a, char32_t b, int px) {
  if (!FT_HAS_KERNING(face_->face)) return 0;
  face_->SetSize(std::min(px, kMaxPixelSize));
  FT_Vector k{};
  FT_Get_Kerning(face_->face, FT_Get_Char_Index(face_->face, a), FT_Get_Char_Index(face_->face, b),
                 FT_KERNING_DEFAULT, &k);
  float s = px > kMaxPixelSize ? static_cast<float>(px) / kMaxPixelSize : 1.0f;
  return static_cast<float>(k.x) / 64.0f * s;
}

// Fills the atlas in rows, left to right, each row as tall as its tallest glyph. One free pixel
// stays between neighbours so that filtering does not mix them.
void Font::Pack(const Glyph& g, const std::uint8_t* bitmap, int pitch, Glyph& out) {
  out = g;
  // Blank glyphs such as the space keep their advance but take no room.
  if (g.width == 0 || g.height == 0) return;
  // A glyph 30 wide at penX_ 1000 would need 1031 of 1024 pixels, so it opens a new row.
  if (penX_ + g.width + 1 > kAtlasSize) {
    penX_ = 0;
    penY_ += rowHeight_ + 1;
    rowHeight_ = 0;
  }
  if (penY_ + g.height + 1 > kAtlasSize) {
    // Full: start again. Labels drawn later in this frame re-add their glyphs.
    Log::Warning("[Font] glyph atlas full; starting it afresh");
    Reset();
    if (penX_ + g.width + 1 > kAtlasSize || g.height + 1 > kAtlasSize) return;
  }
  Unwritten u{penX_, penY_, g.width, g.height, {}};
  u.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
  // Copied now because FreeType reuses the bitmap buffer for the next glyph, and row by row
  // because pitch can be larger than the width.
  for (int r = 0; r < g.height; ++r)
    std::copy_n(bitmap + static_cast<std::ptrdiff_t>(r) * pitch, g.width,
                u.coverage.begin() + static_cast<std::ptrdiff_t>(r) * g.width);
  unwritten_.push_back(std::move(u));
  out.uvMin = Vec2(static_cast<float>(penX_) / kAtlasSize, static_cast<float>(penY_) / kAtlasSize);
  out.uvMax = Vec2(static_cast<float>(penX_ + g.width) / kAtlasSize, static_cast<float>(penY_ + g.height) / kAtlasSize);
  penX_ += g.width + 1;
  rowHeight_ = std::max(rowHeight_, g.height);
}

const Font::Glyph& Font::GetGlyph(char32_t cp, int pixelSize) {
  int px = std::clamp(pixelSize, 1, kMaxPixelSize);
  // The size is at most 400, so it fits in the low 16 bits and cannot run into the code point.
  std::uint64_t key = (static_cast<std::uint64_t>(cp) << 16) | static_cast<std::uint64_t>(px);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  face_->SetSize(px);
  Glyph g;
  // Filled before it is listed: packing into a full atlas starts it afresh,
  // which empties the list.
  Glyph out;
  if (FT_Load_Char(face_->face, cp, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot s = face_->face->glyph;
    g.advance = static_cast<float>(s->advance.x) / 64.0f;
    g.left = static_cast<float>(s->bitmap_left);
    g.top = static_cast<float>(s->bitmap_top);
    g.width = static_cast<int>(s->bitmap.width);
    g.height = static_cast<int>(s->bitmap.rows);
    Pack(g, s->bitmap.buffer, s->bitmap.pitch, out);
  } else {
    // A glyph that fails to load is listed as well, so it is not tried again at each use.
    out = g;
  }
  // Use the returned reference at once: a later GetGlyph call may start the atlas afresh and empty
  // glyphs_.
  return glyphs_[key] = out;
}

// ---- layout -----------------------------------------------------------------------

namespace {

// One character with the size factor and colour in force where it stands.
struct Item {
  char32_t cp;
  float scale;
  Color color;
};

// Takes a colour name or # with 3, 4, 6 or 8 hex digits, in either case. On false, out is left as
// it was, which Parse relies on to keep the enclosing colour.
bool ParseColor(std::string v, Color& out) {
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, Color> kNamed[] = {
      {"white", {1, 1, 1, 1}}, {"black", {0, 0, 0, 1}},  {"red", {1, 0, 0, 1}},       {"green", {0, 1, 0, 1}},
      {"blue", {0, 0, 1, 1}},  {"yellow", {1, 1, 0, 1}}, {"orange", {1, 0.5f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}};
  for (const auto& [n, c] : kNamed)
    if (v == n) {
      out = c;
      return true;
    }
  if (v.empty() || v[0] != '#') return false;
  std::string h = v.substr(1);
  if (h.size() == 3 || h.size() == 4) {
    std::string e;
    // Doubles each digit, so f80 becomes ff8800.
    for (char c : h) e += std::string(2, c);
    h = e;
  }
  if (h.size() != 6 && h.size() != 8) return false;
  // Checked first because std::stoi throws on a pair without digits and stops quietly at a bad
  // second one.
  for (char c : h)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  auto byte = [&](std::size_t i) { return static_cast<float>(std::stoi(h.substr(i, 2), nullptr, 16)) / 255.0f; };
  out = Color{byte(0), byte(2), byte(4), h.size() == 8 ? byte(6) : 1.0f};
  return true;
}

// Tags that shape the text are applied; the other known ones are dropped;
// anything else in angle brackets is shown as it stands.
bool KnownTag(const std::string& n) {
  static const char* kKnown[] = {"size", "link",  "b",    "i",       "u",           "s",    "color",     "sup",      "sub",
                                 "mark", "alpha", "font", "voffset", "line-height", "nobr", "lowercase", "uppercase", "br"};
  for (const char* k : kKnown)
    if (n == k) return true;
  return false;
}

// Size and colour each have a stack whose top applies to the next character. The bottom entry is
// never popped, so surplus closing tags do nothing and back() stays valid.
std::vector<Item> Parse(std::string_view text, bool rich, Color base) {
  std::vector<Item> out;
  std::vector<float> sizes{1.0f};
  std::vector<Color> colors{base};
  std::size_t i = 0;
  while (i < text.size()) {
    if (rich && text[i] == '<') {
      std::size_t end = text.find('>', i + 1);
      if (end != std::string_view::npos) {
        std::string_view body = text.substr(i + 1, end - i - 1);
        bool closing = !body.empty() && body.front() == '/';
        if (closing) body.remove_prefix(1);
        std::size_t eq = body.find('=');
        // Without '=' eq is npos, and substr then takes the whole body as the name.
        std::string name(body.substr(0, eq));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        std::string value;
        if (eq != std::string_view::npos) {
          std::string_view v = body.substr(eq + 1);
          while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
          value = std::string(v);
        }
        if (KnownTag(name)) {
          if (name == "br") out.push_back({U'\n', sizes.back(), colors.back()});
          if (name == "size") {
            if (closing) {
              if (sizes.size() > 1) sizes.pop_back();
            } else {
              // A value that cannot be read repeats the enclosing size. It is still pushed, so
              // that the closing tag has its own entry to pop.
              float s = sizes.back();
              try {
                if (!value.empty() && value.back() == '%') {
                  // 150% gives 1.5, as does an absolute 54 (54 / 36). Neither is multiplied by the
                  // enclosing tag's scale.
                  s = std::stof(value.substr(0, value.size() - 1)) / 100.0f;
                } else if (!value.empty()) {
                  // An absolute size is in units of the label's own size
                  // (relative to 36, the default), as the scale is applied later.
                  s = std::stof(value) / 36.0f;
                }
              } catch (const std::exception&) {
              }
              sizes.push_back(std::clamp(s, 0.05f, 20.0f));
            }
          }
          if (name == "color") {
            if (closing) {
              if (colors.size() > 1) colors.pop_back();
            } else {
              Color c = colors.back();
              // The label's alpha still counts, so a faded label fades its coloured parts too.
              if (ParseColor(value, c)) c.a *= base.a;
              colors.push_back(c);
            }
          }
          i = end + 1;
          continue;
        }
      }
    }
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                          static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    if (n <= 0) {
      cp = 0xFFFD;  // broken UTF-8 shows as the replacement character
      // Skips a single byte, so the loop always moves on and the next valid character is still
      // found.
      n = 1;
    }
    i += static_cast<std::size_t>(n);
    // Dropped so that a CR LF pair makes one line break.
    if (cp == '\r') continue;
    out.push_back({static_cast<char32_t>(cp), sizes.back(), colors.back()});
  }
  return out;
}

}  // namespace

TextLayout TextLayout::Make(Font& font, std::string_view text, Rect box, const Options& o) {
  TextLayout L;
  std::vector<Item> items = Parse(text, o.richText, o.color);
  auto pxOf = [&](const Item& it) { return std::max(1, static_cast<int>(std::lround(o.pixelSize * it.scale))); };
  auto advance = [&](const Item& it) {
    int px = pxOf(it);
    const Font::Glyph& g = font.GetGlyph(it.cp, px);
    return g.advance * (px > kMaxPixelSize ? static_cast<float>(px) / kMaxPixelSize : 1.0f);
  };

  // Break into lines: [begin, end) ranges of items.
  struct Line {
    std::size_t begin, end;
    float width = 0, ascent = 0, height = 0;
  };
  std::vector<Line> lines;
  const bool wrap = o.wrap && box.width > 0;
  std::size_t start = 0;
  // The test is <= so that empty text still gives one line, and text ending in a line break gives
  // an empty last line.
  while (start <= items.size()) {
    float x = 0;
    std::size_t i = start, lastSpace = std::string::npos;
    // Stays past the end unless a break is found, which tells the check after the loop that the
    // text is used up.
    std::size_t end = items.size(), next = items.size() + 1;
    for (; i < items.size(); ++i) {
      if (items[i].cp == U'\n') {
        end = i;
        next = i + 1;
        break;
      }
      if (items[i].cp == U' ') lastSpace = i;
      float a = advance(items[i]);
      // The 0.01 absorbs float rounding. Requiring i > start puts at least one item on each line,
      // without which a very narrow box would loop forever. A space may overhang the edge.
      if (wrap && x + a > box.width + 0.01f && i > start && items[i].cp != U' ') {
        // Breaks at the last space and drops it: if the d of "ab cd" does not fit, the line ends
        // at 2 and the next starts at 3. A word with no space before it on the line is split at i.
        if (lastSpace != std::string::npos && lastSpace > start) {
          end = lastSpace;
          next = lastSpace + 1;
        } else {
          end = i;
          next = i;
        }
        break;
      }
      x += a;
    }
    lines.push_back({start, end});
    if (i >= items.size() && next > items.size()) break;
    start = next;
  }

  // Measure.
  float total = 0;
  for (Line& l : lines) {
    std::size_t e = l.end;
    while (e > l.begin && items[e - 1].cp == U' ') --e;  // trailing spaces take no room
    for (std::size_t i = l.begin; i < e; ++i) l.width += advance(items[i]);
    float maxPx = 0;
    for (std::size_t i = l.begin; i < l.end; ++i) maxPx = std::max(maxPx, static_cast<float>(pxOf(items[i])));
    // An empty line has no items to measure, so it takes the size of its own line break, or the
    // label's size at the end of the text.
    if (maxPx == 0) maxPx = std::max(1.0f, std::round(o.pixelSize * (l.begin < items.size() ? items[l.begin].scale : 1)));
    int px = static_cast<int>(maxPx);
    l.ascent = font.Ascender(px);
    l.height = font.LineHeight(px) * o.lineSpacing;
    total += l.height;
    L.size_.x = std::max(L.size_.x, l.width);
  }
  L.size_.y = total;
  L.lines_ = lines.size();

  // The alignment value counts in rows of three: 5 gives row 1 and column 2, which is middle
  // right.
  int row = static_cast<int>(o.alignment) / 3, col = static_cast<int>(o.alignment) % 3;
  // Y grows upwards and top is the upper edge of the text: a box at 0, 100 high, with 40 of text
  // gives 100, 70 or 40.
  float top = row == 0 ? box.y + box.height : row == 1 ? box.y + box.height * 0.5f + total * 0.5f : box.y + total;
  for (const Line& l : lines) {
    // Whole pixels keep the glyphs sharp. top itself is not rounded, so the error does not add up
    // from line to line.
    float baseline = std::round(top - l.ascent);
    top -= l.height;
    float x = col == 0 ? box.x : col == 1 ? box.x + (box.width - l.width) * 0.5f : box.x + box.width - l.width;
    x = std::round(x);
    char32_t prev = 0;
    for (std::size_t i = l.begin; i < l.end; ++i) {
      const Item& it = items[i];
      int px = pxOf(it);
      float s = px > kMaxPixelSize ? static_cast<float>(px) / kMaxPixelSize : 1.0f;
      if (prev) x += font.Kerning(prev, it.cp, px);
      const Font::Glyph& g = font.GetGlyph(it.cp, px);
      if (g.width > 0 && g.height > 0) {
        // g.top is the bitmap's upper edge above the baseline, so top 8 and height 10 put the
        // lower edge 2 below it.
        Rect r{x + g.left * s, baseline + (g.top - static_cast<float>(g.height)) * s, static_cast<float>(g.width) * s,
               static_cast<float>(g.height) * s};
        L.quads_.push_back({r, g.uvMin, g.uvMax, it.color});
      }
      x += g.advance * s;
      prev = it.cp;
    }
  }
  return L;
}

}  // namespace engine
