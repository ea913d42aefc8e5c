// Every subtitle and every dialog text of the sample disc fits its place, in
// every language of the disc, measured with the disc's own fonts and laid out
// by the overlay's own code (the subtitle manager's layout, the text
// elements' wrapping) where the disc's scripts put it:
// - a subtitle line takes one page of the subtitle's lines and keeps clear of
//   every piece of the HUD the disc's globals.ds builds (the minimap, the
//   charge ring);
// - a text of a save dialog, a status screen, the title menu, the pause
//   menu, its options or the end screen lies inside the smallest box it
//   stands on (its panel, its button), inside its own wrapping width, and
//   over no other text and no other box of its screen (a question's lines
//   stay above its buttons).
// The fonts are rasterised from the disc's font sources as the disc builder
// makes them; the strings and scripts are the built disc's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/database.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "core/stringmgr.h"
#include "host/types.h"
#include "player/inputmgr.h"
#include "render/core/texrom.h"
#include "render/fontset.h"
#include "render/texstr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tools/discbuilder/fonttext.h"
#include "tools/discwriter/fontwriter.h"
#include "ui/buttonelement.h"
#include "ui/circularelement.h"
#include "ui/gltextmgr.h"
#include "ui/overlay.h"
#include "ui/overlaydesc.h"
#include "ui/overlayelement.h"
#include "ui/subtitlemgr.h"
#include "ui/textelement.h"

namespace textfit {

const std::string kSources = std::string(BRISVANE_SOURCE_DIR) + "/data/";
const std::string kDisc = std::string(BRISVANE_SAMPLE_DISC) + "/";

u32 Id(const std::string& name) { return Halvoran::Crc32(name.c_str()).Value(); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The keys of a built strings file: a key line, then its text line.
std::vector<std::string> KeysOf(const std::string& file) {
  std::vector<std::string> keys;
  std::istringstream in(file);
  bool key = true;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (key) keys.push_back(line);
    key = !key;
  }
  return keys;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A font of the disc as the disc builder makes it, with its texture's header
// in memory (measuring needs no drawing).
struct DiscFontset {
  TexRom* texture = nullptr;
  MyBitmapST* metrics = nullptr;
  Fontset* fontset = nullptr;
};

DiscFontset MakeDiscFontset(const char* name) {
  DiscFontset out;
  discbuilder::DiscFont font;
  discbuilder::SourceFault fault;
  const std::string source = std::string("fonts/") + name + ".font";
  EXPECT_TRUE(discbuilder::MakeDiscFont(ReadFile(kSources + source), source, name, &font, &fault)) << fault.message;
  std::string why;
  const std::vector<u8> bytes = discwriter::FontTexRomBytes(font.bitmap, &why);
  EXPECT_FALSE(bytes.empty()) << why;
  out.texture = static_cast<TexRom*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()), ALIGN_32));
  std::memcpy(static_cast<void*>(out.texture), bytes.data(), bytes.size());
  const std::vector<MyBitmapST> metrics = discwriter::FontMetrics(font.bitmap);
  out.metrics = static_cast<MyBitmapST*>(_Mem_Alloc(static_cast<u32>(metrics.size() * sizeof(MyBitmapST))));
  std::memcpy(static_cast<void*>(out.metrics), metrics.data(), metrics.size() * sizeof(MyBitmapST));
  out.fontset = Fontset_New2(name, out.texture, static_cast<int>(Id(font.texture)), out.metrics);
  EXPECT_NE(out.fontset, nullptr) << name;
  return out;
}

void FreeDiscFontset(DiscFontset* font) {
  Mem_Free(font->texture);
  Mem_Free(font->metrics);
  *font = DiscFontset{};
}

std::string Str(const TexStrBox& b) {
  std::ostringstream out;
  out << "x " << b.left << " to " << b.right << ", y " << b.bottom << " to " << b.top;
  return out.str();
}

// A box grown to whole pixels, as text is drawn at whole pixels.
TexStrBox Pixels(const TexStrBox& b) {
  return TexStrBox{std::floor(b.left), std::ceil(b.top), std::ceil(b.right), std::floor(b.bottom)};
}
bool Empty(const TexStrBox& b) { return !(b.right > b.left) || !(b.top > b.bottom); }
bool Inside(const TexStrBox& a, const TexStrBox& b) {
  return a.left >= b.left && a.right <= b.right && a.bottom >= b.bottom && a.top <= b.top;
}
bool Overlap(const TexStrBox& a, const TexStrBox& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}
bool Holds(const TexStrBox& b, f32 x, f32 y) { return x >= b.left && x <= b.right && y >= b.bottom && y <= b.top; }
f32 Area(const TexStrBox& b) { return (b.right - b.left) * (b.top - b.bottom); }

// What a screen shows: its texts' wrapped lines, and the boxes of its other
// elements and of its pointer buttons.
struct Screen {
  struct Text {
    std::string text;
    TexStrBox wrap;  // the element's wrapping width, across its lines
    std::vector<TexStrBox> lines;
  };
  std::vector<Text> texts;
  std::vector<TexStrBox> boxes;    // of the elements and the buttons: the places a text may stand on
  std::vector<TexStrBox> buttons;  // the pointer buttons' alone
};

TexStrBox ElementBox(OverlayElement* e) {
  if (e->IsTalmyrType(CircularElement::kTalmyrTypeId)) {
    const auto* ring = static_cast<CircularElement*>(e);
    TexStrBox b{ring->maPositions[0].x, ring->maPositions[0].y, ring->maPositions[0].x, ring->maPositions[0].y};
    for (const vec2f& p : ring->maPositions) {
      b.left = std::min(b.left, p.x);
      b.right = std::max(b.right, p.x);
      b.bottom = std::min(b.bottom, p.y);
      b.top = std::max(b.top, p.y);
    }
    return b;
  }
  return TexStrBox{e->mX, e->mY + e->mHeight, e->mX + e->mWidth, e->mY};
}

// The elements waiting for their pictures: emptying the overlay leaves them
// waiting, and a screen's own are those that came after.
std::set<OverlayElement*> Pending() {
  const Overlay* o = Overlay::mpOverlay;
  return std::set<OverlayElement*>(o->mapPending, o->mapPending + o->mnPending);
}

// Every visible element of the overlay (but the earlier screens' that wait
// for their pictures) and every pointer button.
Screen ScreenNow(const std::set<OverlayElement*>& earlier = {}) {
  Screen screen;
  Overlay* o = Overlay::mpOverlay;
  std::vector<OverlayElement*> elements;
  for (OverlayElement* e : Pending())
    if (earlier.count(e) == 0) elements.push_back(e);
  for (int layer = 0; layer < Overlay::kNumLayers; ++layer)
    elements.insert(elements.end(), o->mapLayers[layer], o->mapLayers[layer] + o->manLayerCount[layer]);
  for (OverlayElement* e : elements) {
    if (e->mVisible != 1) continue;
    if (!e->IsTalmyrType(TextElement::kTalmyrTypeId)) {
      const TexStrBox b = ElementBox(e);
      if (!Empty(b)) screen.boxes.push_back(b);
      continue;
    }
    auto* t = static_cast<TextElement*>(e);
    Screen::Text text;
    char formatted[glTextMgr::kFormatSize];
    t->FormatText(formatted);
    text.text = formatted;
    TexStrBox lines[glTextMgr::kWrapLines];
    const int n = t->LayOut(lines, glTextMgr::kWrapLines);
    for (int i = 0; i < n && i < glTextMgr::kWrapLines; ++i)
      if (!Empty(lines[i])) text.lines.push_back(lines[i]);
    text.wrap = TexStrBox{t->mX, 480.0f, t->mX + t->mWidth, 0.0f};
    if (!text.lines.empty()) screen.texts.push_back(text);
  }
  for (int i = 0; i < o->mnButtons; ++i) {
    const ButtonElement* b = o->mapButtons[i];
    screen.boxes.push_back(TexStrBox{b->mX, b->mY + b->mHeight, b->mX + b->mWidth, b->mY});
    screen.buttons.push_back(screen.boxes.back());
  }
  return screen;
}

// Each text on the screen fits its place (see the top of the file).
void ExpectTextsFit(const Screen& screen) {
  ASSERT_FALSE(screen.texts.empty()) << "the screen shows no text";
  for (size_t i = 0; i < screen.texts.size(); ++i) {
    const Screen::Text& text = screen.texts[i];
    SCOPED_TRACE("\"" + text.text + "\"");
    const TexStrBox& first = text.lines[0];
    const f32 x = 0.5f * (first.left + first.right), y = 0.5f * (first.top + first.bottom);
    const TexStrBox* place = nullptr;
    for (const TexStrBox& b : screen.boxes)
      if (Holds(b, x, y) && (place == nullptr || Area(b) < Area(*place))) place = &b;
    ASSERT_NE(place, nullptr) << "the text stands on no panel or button";
    for (const TexStrBox& line : text.lines) {
      EXPECT_TRUE(Inside(line, Pixels(*place)))
          << "a line (" << Str(line) << ") runs out of its place (" << Str(*place) << ")";
      EXPECT_TRUE(Inside(line, Pixels(text.wrap))) << "a line (" << Str(line) << ") is wider than its text's width";
      for (const TexStrBox& b : screen.buttons) {
        if (!Holds(b, x, y)) {
          EXPECT_FALSE(Overlap(line, b)) << "a line (" << Str(line) << ") runs onto a button (" << Str(b) << ")";
        }
      }
      for (size_t j = 0; j < screen.texts.size(); ++j) {
        if (j == i) continue;
        for (const TexStrBox& other : screen.texts[j].lines)
          EXPECT_FALSE(Overlap(line, other))
              << "a line (" << Str(line) << ") runs onto \"" << screen.texts[j].text << "\"";
      }
    }
  }
}

// One language of the disc: its strings, the disc's fonts in the printer's
// slots as the game root puts them, the overlay with the disc's record, the
// subtitle manager and the disc's interface scripts.
class SampleDiscTextFit : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    DScriptMgr::Create();
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(EffectDesc_Register());
    ASSERT_TRUE(OverlayDesc_Register());
    std::string records = "<descriptors>\n";
    const std::string universe = ReadFile(kSources + "descriptors/universe.xml");
    const size_t from = universe.find("<overlay name=\"overlay\">");
    const size_t to = universe.find("</overlay>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    records += universe.substr(from, to + std::strlen("</overlay>") - from) + "\n";
    for (const char* name : apzEffectNameList)
      records += std::string("<effect name=\"") + name + "\"><type type=\"" + name + "\"/></effect>\n";
    records += "</descriptors>\n";
    std::vector<char> buffer(records.begin(), records.end());
    ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "universe.ddf"), 1);
    DescMgr::Fixup();

    DB_New(nullptr, nullptr);
    const std::string file = std::string("global/scripts/") + GetParam();
    mStrings = ReadFile(kDisc + file);
    ASSERT_FALSE(mStrings.empty()) << file;
    ASSERT_EQ(DB_pDB->mpStrings->ParseStrings2Mem(reinterpret_cast<const u8*>(mStrings.data()),
                                                  static_cast<u32>(mStrings.size()), GetParam()),
              1);
    mKeys = KeysOf(mStrings);

    mIngame = MakeDiscFontset("font_ingame");
    mHeader = MakeDiscFontset("font_header");
    mButtons = MakeDiscFontset("font_button");
    ASSERT_TRUE(mIngame.fontset != nullptr && mHeader.fontset != nullptr && mButtons.fontset != nullptr);
    for (Fontset* set : {mIngame.fontset, mHeader.fontset})
      Fontset_SetPage1(set, mButtons.texture, static_cast<int>(Id("font_button_tex")), mButtons.metrics);
    Fontset_InstallDatabaseHooks();
    DB_AddFontset(DB_GROUP_PERMANENT, mIngame.fontset);
    glTextMgr::Create();
    glTextMgr::AddFont(mIngame.fontset);
    glTextMgr::SetFont(mIngame.fontset);
    glTextMgr::AddFont(mHeader.fontset);

    InputMgr::Create();
    Overlay::Create(nullptr);
    Overlay::Update(nullptr, nullptr, 0);
    Overlay::Update(nullptr, nullptr, 0);
    ASSERT_EQ(Overlay::mpOverlay->mnState, Overlay::STATE_NORMAL);
    SubtitleMgr::Create();
    SubtitleMgr::SetMayUpdate(1);  // as the game sets it every frame
    for (const char* script : {"globals.ds", "sgiistat.ds", "utiistat.ds"}) {
      const std::string text = ReadFile(kDisc + "global/scripts/" + script);
      ASSERT_EQ(DScriptMgr::LoadScript(text.c_str(), static_cast<int>(text.size()), script), 1)
          << DScriptMgr::GetLastLoadError().message;
    }
    mErrors = VM::GetErrorCount();
  }
  void TearDown() override {
    EXPECT_EQ(VM::GetErrorCount(), mErrors) << VM::GetLastError();
    SubtitleMgr::Destroy();
    SubtitleMgr::DestroyTalmyrClass();
    Overlay::Destroy();
    InputMgr::Destroy();
    InputMgr::DestroyTalmyrClass();
    glTextMgr::Destroy();
    DB_Delete();
    Database_SetFontHooks(nullptr);
    for (DiscFontset* font : {&mIngame, &mHeader, &mButtons}) {
      Fontset_Delete(font->fontset);
      FreeDiscFontset(font);
    }
    DescMgr::Destroy();
    DScriptMgr::Destroy();
  }

  // Runs a piece of script, the overlay emptied first; then what it shows.
  static Screen Show(const std::string& code) {
    Overlay::RemoveAllElements();
    const std::set<OverlayElement*> earlier = Pending();
    Run(code);
    return ScreenNow(earlier);
  }
  static void Run(const std::string& code) {
    const std::string fn = "function textfit_show()\n" + code + "\nend\n";
    ASSERT_EQ(DScriptMgr::LoadScript(fn.c_str(), static_cast<int>(fn.size()), "textfit.ds"), 1) << code;
    DScriptMgr::Call(Id("textfit_show"), 0, -1);
  }

  std::vector<std::string> KeysStarting(const char* prefix) const {
    std::vector<std::string> keys;
    for (const std::string& key : mKeys)
      if (StartsWith(key, prefix)) keys.push_back(key);
    return keys;
  }

  std::string mStrings;
  std::vector<std::string> mKeys;
  DiscFontset mIngame, mHeader, mButtons;
  int mErrors = 0;
};

TEST_P(SampleDiscTextFit, EverySubtitleLineTakesOnePageClearOfTheHud) {
  const Screen hud = Show("hud_start()");
  ASSERT_GE(hud.boxes.size(), 3u) << "the HUD's minimap, bar and ring";
  SubtitleMgr* subtitles = SubtitleMgr::mpMgr;
  ASSERT_NE(subtitles, nullptr);
  const std::vector<std::string> keys = KeysStarting("sub_");
  ASSERT_GE(keys.size(), 8u);
  for (const std::string& key : keys) {
    ASSERT_TRUE(subtitles->Parse(DB_GetString(Id(key)))) << key;
    for (int i = 0; i < subtitles->GetNumLines(); ++i) {
      const char* line = subtitles->GetLine(i).text;
      SCOPED_TRACE(key + ": \"" + line + "\"");
      TexStrBox boxes[glTextMgr::kWrapLines];
      const int n = subtitles->LayOutLine(line, boxes, glTextMgr::kWrapLines);
      EXPECT_LE(n, SubtitleMgr::Layout::kLinesPerPage) << "the line needs more than one page";
      for (int j = 0; j < n && j < glTextMgr::kWrapLines; ++j) {
        EXPECT_TRUE(Inside(boxes[j], TexStrBox{0, 480, 640, 0})) << Str(boxes[j]);
        for (const TexStrBox& piece : hud.boxes)
          EXPECT_FALSE(Overlap(boxes[j], piece))
              << "a line (" << Str(boxes[j]) << ") runs onto the HUD (" << Str(piece) << ")";
        for (const Screen::Text& text : hud.texts)
          for (const TexStrBox& other : text.lines) EXPECT_FALSE(Overlap(boxes[j], other)) << text.text;
      }
    }
  }
}

TEST_P(SampleDiscTextFit, EveryDialogAndMenuTextFitsItsPlace) {
  // The save dialogs: each message as a question with two buttons (where
  // its lines have the least room), each button's words on both buttons.
  std::set<std::string> labels;
  const std::string dialogs = ReadFile(kDisc + "global/scripts/sgiistat.ds");
  for (const char* slot : {"t1 = '", "t2 = '"}) {
    for (size_t at = dialogs.find(slot); at != std::string::npos; at = dialogs.find(slot, at + 1)) {
      const size_t start = at + std::strlen(slot);
      labels.insert(dialogs.substr(start, dialogs.find('\'', start) - start));
    }
  }
  ASSERT_GE(labels.size(), 6u);
  const std::vector<std::string> keys = KeysStarting("sg_");
  ASSERT_GE(keys.size(), 20u);
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    if (labels.count(key) != 0)
      ExpectTextsFit(Show("sg_show('sg_done', {count = 2, t1 = '" + key + "', o1 = 0, t2 = '" + key + "', o2 = 2})"));
    else
      ExpectTextsFit(Show("sg_show('" + key + "', {count = 2, t1 = 'sg_yes', o1 = 0, t2 = 'sg_no', o2 = 2})"));
  }

  // The status screens: every status (and disc detail) the script tells
  // apart, and one it does not; together they show every status text.
  const std::string statuses = ReadFile(kDisc + "global/scripts/utiistat.ds");
  std::vector<std::string> calls = {"statusopen_1k5k8ba(0, 0)"};
  std::vector<std::string> details = {"0"};
  for (size_t at = statuses.find("detail == "); at != std::string::npos; at = statuses.find("detail == ", at + 1))
    details.push_back(statuses.substr(at + 10, statuses.find_first_of(" \n", at + 10) - at - 10));
  for (size_t at = statuses.find("status == "); at != std::string::npos; at = statuses.find("status == ", at + 1)) {
    const std::string id = statuses.substr(at + 10, 10);
    for (const std::string& detail : details) calls.push_back("statusopen_1k5k8ba(" + id + ", " + detail + ")");
  }
  ASSERT_GE(calls.size(), 8u);
  std::set<std::string> shown;
  for (const std::string& call : calls) {
    SCOPED_TRACE(call);
    const Screen screen = Show(call);
    ExpectTextsFit(screen);
    for (const Screen::Text& text : screen.texts) shown.insert(text.text);
    Run("statusclose_afodopc(0)");
  }
  for (const std::string& key : KeysStarting("status_"))
    EXPECT_EQ(shown.count(DB_GetString(Id(key))), 1u) << key << " was shown on no status screen";
  // The disc's screen says the drive's cause: no disc or another disc asks
  // for this one, a retry says so, a fatal error how to leave the game; any
  // other status asks the player to wait.
  const struct {
    const char* detail;
    const char* key;
  } kDiscCauses[] = {{"4", "status_insertdisc"},
                     {"6", "status_insertdisc"},
                     {"11", "status_discretry"},
                     {"-1", "status_discfatal"},
                     {"1", "status_disc"}};
  for (const auto& cause : kDiscCauses) {
    SCOPED_TRACE(cause.detail);
    const Screen screen = Show(std::string("statusopen_1k5k8ba(0x21295E92, ") + cause.detail + ")");
    ASSERT_EQ(screen.texts.size(), 1u);
    EXPECT_EQ(screen.texts[0].text, DB_GetString(Id(cause.key))) << cause.key;
    Run("statusclose_afodopc(0)");
  }

  // The menus: the title menu, the pause menu in a mission (every row), its
  // options, and the end screen.
  const char* menus[] = {
      "titlemenu_open(1)",
      "missionmgr = {getcurrentmission = textfit_mission}\npausemenu()",
      "pausemenu(true)",
      "theend_bfldhnjbjaaa()",
  };
  const char* mission = "function textfit_mission(self) return 1 end\n";
  ASSERT_EQ(DScriptMgr::LoadScript(mission, static_cast<int>(std::strlen(mission)), "textfit_mission.ds"), 1);
  shown.clear();
  for (const char* menu : menus) {
    SCOPED_TRACE(menu);
    const Screen screen = Show(menu);
    ExpectTextsFit(screen);
    for (const Screen::Text& text : screen.texts) shown.insert(text.text);
    Overlay::mpOverlay->ClearFunctions();
  }
  // Every menu text globals.ds names was on one of them (but the hero's
  // panel's heading: that panel needs a hero playing).
  const std::string menuScript = ReadFile(kDisc + "global/scripts/globals.ds");
  for (const std::string& key : mKeys) {
    const bool menuKey = StartsWith(key, "menu_") || StartsWith(key, "title_") || StartsWith(key, "theend_");
    if (menuKey && key != "menu_hero" && menuScript.find("'" + key + "'") != std::string::npos) {
      EXPECT_EQ(shown.count(DB_GetString(Id(key))), 1u) << key << " was shown on no menu";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, SampleDiscTextFit,
                         testing::Values("wiistrus.txt", "wiistrge.txt", "wiistrfr.txt", "wiistrsp.txt",
                                         "wiistrit.txt"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(6, 2);
                         });

}  // namespace textfit
