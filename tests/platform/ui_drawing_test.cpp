// The UI as drawn: known colours where known rectangles are, canvas order,
// panel group opacity, scroll-view clipping (drawn and hit), and text with
// ink where its glyphs are, Cyrillic included, size tags, wrapping,
// alignment, the preferred size labels use, and a glyph atlas that fills up.
#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/graphics.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/scroll_rect.hpp"
#include "platform/ui/ui_drawer.hpp"
#include "tests/platform/gl_test_util.hpp"

using namespace engine;

namespace {

class UiDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldW_ = Screen::Width();
    oldH_ = Screen::Height();
    Screen::SetSize(160, 100);
    UseHeadlessGl();
    canvas = &MakeCanvas("Canvas", 0);
    overlay_ = UIDrawer::Attach();
  }
  void TearDown() override {
    overlay_.Disconnect();
    Screen::SetSize(oldW_, oldH_);
  }

  GameObject& MakeCanvas(const char* name, int order) {
    GameObject& c = GameObject::Create(name);
    c.transform().SetCanvasSize({160, 100});
    c.AddComponent<Canvas>().sortingOrder = order;
    return c;
  }
  // A rectangle of the canvas in screen pixels: lower-left corner and size.
  static GameObject& Panel(GameObject& parent, const char* name, Rect r) {
    GameObject& g = GameObject::CreateUI(name, &parent.transform());
    g.transform().SetAnchors({0, 0}, {0, 0});
    g.transform().SetPivot({0, 0});
    g.transform().SetAnchoredPosition({r.x, r.y});
    g.transform().SetSizeDelta({r.width, r.height});
    return g;
  }
  static Image& Fill(GameObject& parent, const char* name, Rect r, Color c) {
    auto& img = Panel(parent, name, r).AddComponent<Image>();
    img.color = c;
    return img;
  }
  const RenderTexture& Frame() {
    Graphics::RenderFrame();
    return Graphics::ScreenTarget();
  }
  static long Ink(const Texture& t, Rect r) {
    long n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
        if (t.GetPixel32(x, y).r > 100) ++n;
    return n;
  }

  Engine engine;
  GameObject* canvas = nullptr;
  Connection overlay_;
  int oldW_ = 0, oldH_ = 0;
};

TEST_F(UiDrawingTest, RectanglesOrderAndOpacity) {
  Fill(*canvas, "red", {10, 10, 40, 30}, {1, 0, 0, 1});
  Fill(*canvas, "green", {30, 20, 40, 30}, {0, 1, 0, 1});  // later sibling: on top
  GameObject& top = MakeCanvas("Top", 5);
  GameObject& faded = Panel(top, "Faded", {100, 10, 50, 50});
  faded.AddComponent<CanvasGroup>().SetAlpha(0.5f);
  Fill(faded, "white", {0, 0, 50, 50}, {1, 1, 1, 1});
  Fill(faded, "hidden", {0, 0, 10, 10}, {0, 0, 1, 1}).SetEnabled(false);
  // A lower-order canvas made later is still drawn below the higher one.
  GameObject& below = MakeCanvas("Below", -1);
  Fill(below, "blue", {90, 0, 70, 100}, {0, 0, 1, 1});

  const RenderTexture& f = Frame();
  EXPECT_EQ(f.GetPixel32(15, 15), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(f.GetPixel32(40, 30), (Color32{0, 255, 0, 255}));
  EXPECT_EQ(f.GetPixel32(5, 5), (Color32{0, 0, 0, 255})) << "outside every rectangle";
  EXPECT_EQ(f.GetPixel32(49, 39), (Color32{0, 255, 0, 255})) << "edges are exact";
  EXPECT_EQ(f.GetPixel32(50, 15), (Color32{0, 0, 0, 255}));
  Color32 half = f.GetPixel32(120, 30);  // half white over blue
  EXPECT_NEAR(half.r, 128, 2);
  EXPECT_NEAR(half.b, 255, 1);
  EXPECT_NEAR(f.GetPixel32(102, 12).r, 128, 2) << "a disabled image draws nothing";
}

TEST_F(UiDrawingTest, ScrollViewsClipWhatIsDrawnAndWhatIsHit) {
  GameObject& view = Panel(*canvas, "View", {20, 20, 60, 40});
  auto& scroll = view.AddComponent<ScrollRect>();
  GameObject& content = Panel(view, "Content", {0, 0, 200, 40});
  scroll.content = &content.transform();
  Fill(content, "Tile", {-10, 0, 200, 40}, {1, 1, 0, 1});
  // Taps still reach things outside the view.
  GameObject& beside = Panel(*canvas, "Beside", {100, 70, 20, 20});
  beside.AddComponent<Image>();

  const RenderTexture& f = Frame();
  EXPECT_EQ(f.GetPixel32(50, 40), (Color32{255, 255, 0, 255}));
  EXPECT_EQ(f.GetPixel32(90, 40), (Color32{0, 0, 0, 255})) << "right of the viewport";
  EXPECT_EQ(f.GetPixel32(15, 40), (Color32{0, 0, 0, 255})) << "left of the viewport";

  EventSystem events(engine);
  GameObject* tile = &content.transform().Find("Tile")->gameObject();
  EXPECT_EQ(EventSystem::Raycast({50, 40}), tile);
  EXPECT_EQ(EventSystem::Raycast({90, 40}), nullptr) << "the hidden part of the content takes no taps";
  EXPECT_EQ(EventSystem::Raycast({110, 80}), &beside);
}

TEST_F(UiDrawingTest, TextHasInkWhereItsGlyphsAre) {
  // Latin and Cyrillic, left and right aligned, in two boxes.
  auto& latin = Panel(*canvas, "Latin", {0, 50, 160, 50}).AddComponent<Text>("Hello");
  latin.fontSize = 30;
  latin.alignment = TextAnchor::MiddleLeft;
  auto& cyr = Panel(*canvas, "Cyrillic", {0, 0, 160, 50}).AddComponent<Text>("Привет");
  cyr.fontSize = 30;
  cyr.alignment = TextAnchor::MiddleRight;
  const RenderTexture& f = Frame();
  EXPECT_GT(Ink(f, {0, 55, 70, 40}), 80) << "latin on the left";
  EXPECT_EQ(Ink(f, {110, 50, 50, 50}), 0) << "nothing right of the latin word";
  EXPECT_GT(Ink(f, {60, 5, 100, 40}), 80) << "cyrillic on the right";
  EXPECT_EQ(Ink(f, {0, 0, 40, 50}), 0) << "nothing left of the cyrillic word";
  // Cyrillic glyphs are real glyphs, not the replacement box: two different
  // letters give different ink.
  cyr.text = "Ж";
  long zhe = Ink(Frame(), {0, 0, 160, 50});
  cyr.text = "П";
  long pe = Ink(Frame(), {0, 0, 160, 50});
  EXPECT_GT(zhe, 0);
  EXPECT_GT(pe, 0);
  EXPECT_NE(zhe, pe);
}

TEST(TextLayoutTest, AFullAtlasStartsAfreshAndKeepsTheGlyphItWasAdding) {
  // Big capitals fill the atlas every few letters; each glyph handed back,
  // the one that found the atlas full included, is whole and stays listed.
  Font font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  int resets = 0;
  const int sink = Log::AddSink([&](LogType, const std::string& m) {
    if (m.find("atlas full") != std::string::npos) ++resets;
  });
  for (char32_t c = U'A'; c <= U'Z'; ++c) {
    const Font::Glyph g = font.GetGlyph(c, 400);
    EXPECT_GT(g.height, 250) << static_cast<char>(c);
    EXPECT_GT(g.uvMax.x, g.uvMin.x) << static_cast<char>(c);
    EXPECT_LE(g.uvMax.y, 1.0f) << static_cast<char>(c);
    const Font::Glyph& again = font.GetGlyph(c, 400);
    EXPECT_EQ(again.uvMin, g.uvMin) << static_cast<char>(c);
    EXPECT_EQ(again.width, g.width) << static_cast<char>(c);
  }
  Log::RemoveSink(sink);
  EXPECT_GE(resets, 2);
  // What the atlas holds once asked for: the white corner, the last glyph's
  // coverage where its uv says (rows bottom-up), and nothing left of the
  // glyphs listed before the last start afresh beyond the glyphs since.
  const Font::Glyph last = font.GetGlyph(U'Z', 400);
  const Texture2D& atlas = *font.Atlas();
  EXPECT_EQ(atlas.GetPixel32(1, 1), (Color32{255, 255, 255, 255}));
  const int x0 = static_cast<int>(std::lround(last.uvMin.x * static_cast<float>(atlas.Width())));
  const int y0 = static_cast<int>(std::lround(last.uvMin.y * static_cast<float>(atlas.Height())));
  long ink = 0, outside = 0;
  for (int y = 0; y < atlas.Height(); ++y)
    for (int x = 0; x < atlas.Width(); ++x) {
      const bool inLast = x >= x0 && x < x0 + last.width && y >= y0 && y < y0 + last.height;
      const bool corner = x < 4 && y < 4;
      const int a = atlas.GetPixel32(x, y).a;
      if (inLast) ink += a;
      else if (!corner && y >= y0 + 420) outside += a;
    }
  EXPECT_GT(ink, 255L * last.width * last.height / 4) << "Z is drawn where its uv points";
  EXPECT_EQ(outside, 0) << "above the rows in use the atlas is clear";
  // The capital's top (bitmap row 0) is in the texture's upper rows: Z's top bar.
  long topRow = 0;
  for (int x = x0; x < x0 + last.width; ++x) topRow += atlas.GetPixel32(x, y0 + last.height - 2).a;
  EXPECT_GT(topRow, 255L * last.width / 2) << "Z's top bar, rows bottom-up";
}

TEST(TextLayoutTest, SizeTagsWrappingAlignmentAndPreferredSize) {
  Font& font = Font::Default();
  TextLayout::Options o;
  o.pixelSize = 20;
  o.wrap = false;
  float plain = TextLayout::Make(font, "Vista", {0, 0, 0, 0}, o).Size().x;
  float half = TextLayout::Make(font, "<size=50%>Vista</size>", {0, 0, 0, 0}, o).Size().x;
  EXPECT_NEAR(half, plain / 2, 3.0f) << "a size tag scales its run";
  o.richText = false;
  EXPECT_GT(TextLayout::Make(font, "<size=50%>Vista</size>", {0, 0, 0, 0}, o).Size().x, plain * 3)
      << "without rich text the tags are shown";
  o.richText = true;
  // Wrapping at spaces: three words in a box two words wide give two lines.
  o.wrap = true;
  float word = TextLayout::Make(font, "aaaa", {0, 0, 0, 0}, o).Size().x;
  TextLayout w = TextLayout::Make(font, "aaaa aaaa aaaa", {0, 0, word * 2.6f, 100}, o);
  EXPECT_EQ(w.LineCount(), 2u);
  EXPECT_EQ(TextLayout::Make(font, "aaaa\naaaa", {0, 0, 500, 100}, o).LineCount(), 2u) << "line feeds break";
  // Alignment moves the ink inside the box.
  o.alignment = TextAnchor::UpperRight;
  TextLayout right = TextLayout::Make(font, "a", {0, 0, 200, 100}, o);
  ASSERT_FALSE(right.Quads().empty());
  EXPECT_GT(right.Quads()[0].rect.x, 180);
  EXPECT_GT(right.Quads()[0].rect.y, 70);

  // A label's preferred size follows its text.
  Engine engine;
  GameObject& g = GameObject::CreateUI("Label");
  g.transform().SetSizeDelta({100, 30});
  auto& t = g.AddComponent<Text>("Vista");
  t.fontSize = 20;
  EXPECT_NEAR(t.PreferredWidth(), plain, 1.0f);
  float oneLine = t.PreferredHeight();
  t.text = "Vista Vista Vista Vista Vista";
  EXPECT_GT(t.PreferredWidth(), 100);
  EXPECT_GE(t.PreferredHeight(), oneLine * 2.5f) << "wrapped at the rectangle's width";
  // Asked again after each change of what the size depends on (a label keeps
  // the last answer), the size follows.
  const float wrapped = t.PreferredHeight();
  g.transform().SetSizeDelta({1000, 30});
  EXPECT_NEAR(t.PreferredHeight(), oneLine, 1.0f) << "a wider rectangle: one line";
  t.wrap = false;
  g.transform().SetSizeDelta({100, 30});
  EXPECT_NEAR(t.PreferredHeight(), oneLine, 1.0f) << "not wrapped";
  t.wrap = true;
  EXPECT_EQ(t.PreferredHeight(), wrapped);
  const float width = t.PreferredWidth();
  t.fontSize = 40;
  EXPECT_NEAR(t.PreferredWidth(), width * 2, 4.0f) << "twice the font size";
  t.text = "<size=50%>Vista Vista Vista Vista Vista</size>";
  EXPECT_NEAR(t.PreferredWidth(), width, 3.0f) << "a size tag in the new text";
  t.richText = false;
  EXPECT_GT(t.PreferredWidth(), width * 2) << "the tags shown";
}

}  // namespace
