#include "render/homemenu.h"

#include <iterator>

#include "core/crc32.h"
#include "core/hbmlib.h"
#include "core/menurule.h"
#include "core/menuwatch.h"
#include "host/gx/gx.h"
#include "host/gx/gxmtx.h"
#include "host/os.h"
#include "host/sc.h"
#include "render/effectbuffer.h"
#include "render/gl/gl.h"
#include "render/homemenufont.h"
#include "render/homemenuwords.h"

namespace {

// The menu's screen is 608 x 456 units around its centre, y up, as the
// wrapper's projection has it.
constexpr f32 kHalfW = 304.0f, kHalfH = 228.0f;
constexpr f32 kZ = -1.0f;

struct Rect {
  f32 x0, y0, x1, y1;
  bool Holds(f32 x, f32 y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

struct Button {
  HomeMenuButton id;
  Rect rect;
  const char* HomeMenuWords::*label;
};
constexpr Button kButtons[] = {
    {HOME_MENU_BACK, {-kHalfW, 168.0f, kHalfW, kHalfH}, &HomeMenuWords::back},
    {HOME_MENU_SYSTEM_MENU, {-264.0f, -70.0f, -24.0f, 40.0f}, &HomeMenuWords::systemMenu},
    {HOME_MENU_RESET, {24.0f, -70.0f, 264.0f, 40.0f}, &HomeMenuWords::reset},
};
constexpr int kNoFocus = -1;
constexpr u32 kWatchId = Halvoran::Crc32("homemenu").Value();  // the menu's name for the menus' check

struct Menu {
  bool created = false;
  const HomeMenuWords* words = &HomeMenuWords_For(SC_LANG_ENGLISH);
  int focus = kNoFocus;  // index into kButtons
  int heardFocus = kNoFocus;  // the focus the last click was for
  int selected = HOME_MENU_BACK;
  bool firstFrame = true;
  u32 prevHold[HBM_CONTROLLERS] = {};  // each remote's buttons in the frame before
  bool pointerSeen = false;
  f32 pointerX = 0.0f, pointerY = 0.0f;
  // Whether the pointer moved, by the menus' one rule (core/menurule.h): it
  // lights a button only by moving onto it, so a resting pointer does not
  // hold the light against the d-pad, nor make A a click where it rests.
  PointerMove pointer = {};
};
Menu sMenu;

bool FontDraws(const HomeMenuWords& words) {
  for (const char* text : {words.back, words.systemMenu, words.reset, words.title})
    if (!HomeMenuFont_CanDraw(text)) return false;
  return true;
}

// The words of the region the wrapper hands over. Words the font cannot draw
// would show as gaps: the menu speaks English then, and says so once a
// language (the menu is created again each time it opens).
const HomeMenuWords& WordsOf(int region) {
  const HomeMenuWords& words = HomeMenuWords_For(region);
  if (FontDraws(words)) return words;
  static u32 sReported = 0;  // a bit per region
  const u32 bit = region >= 0 && region < 32 ? 1u << region : 0u;
  if (!(sReported & bit)) {
    OSReport("Home Button Menu: its font lacks letters of language %d; the menu is shown in English\n", region);
    sReported |= bit;
  }
  return HomeMenuWords_For(SC_LANG_ENGLISH);
}

void Create(const HBMDataInfo* info) {
  sMenu.words = &WordsOf(info != nullptr ? info->region : SC_LANG_ENGLISH);
  sMenu.created = true;
}

void Init() {
  // The menu opens with its first button (back to the game) lit, as every
  // menu lights its first row: A takes it at once. (Heard already: its
  // opening makes no focus click.)
  sMenu.focus = sMenu.heardFocus = 0;
  sMenu.selected = HOME_MENU_BACK;
  sMenu.firstFrame = true;
  sMenu.pointerSeen = false;
  sMenu.pointer = PointerMove{};
}

void Destroy() { sMenu.created = false; }

// Every remote the wrapper hands over plays the menu: whichever opened it
// closes it. The pointer is the first remote's that points at the screen.
int Calc(const HBMControllerData controllers[HBM_CONTROLLERS]) {
  u32 pressed = 0;
  const bool opening = sMenu.firstFrame;
  MenuPad pads[HBM_CONTROLLERS];
  const KPADStatus* sample = nullptr;
  int pointing = -1;  // the remote whose pointer the menu shows
  for (int i = 0; i < HBM_CONTROLLERS; ++i) {
    const KPADStatus* remote = controllers[i].kpad;
    const u32 hold = remote != nullptr ? remote->hold : 0;
    // The press that opened the menu is not a press inside it.
    if (!sMenu.firstFrame) pads[i].pressed = hold & ~sMenu.prevHold[i];
    pressed |= pads[i].pressed;
    sMenu.prevHold[i] = hold;
    if (sample == nullptr && remote != nullptr && remote->dpdValid > 0) {
      sample = remote;
      pointing = i;
    }
  }
  sMenu.firstFrame = false;

  // The menu switches every pointer's sensor on as it opens, after the
  // reading of its first frame: a pointer seen first is where it rested, one
  // that comes onto the screen after moved there.
  sMenu.pointerSeen = sample != nullptr;
  if (sMenu.pointerSeen) {
    sMenu.pointerX = sample->pos.x * kHalfW;
    sMenu.pointerY = -sample->pos.y * kHalfH;
  }
  sMenu.pointer.Read(sMenu.pointerSeen, sMenu.pointerX, sMenu.pointerY, !opening);
  int under = kNoFocus;
  if (sMenu.pointerSeen) {
    for (int i = 0; i < static_cast<int>(std::size(kButtons)); ++i)
      if (kButtons[i].rect.Holds(sMenu.pointerX, sMenu.pointerY)) under = i;
  }
  if (pointing >= 0) {
    pads[pointing].pointerLive = sMenu.pointer.live != 0;
    pads[pointing].overRow = under != kNoFocus;
  }
  // The menus' check judges the menu's frames as the game's (its buttons
  // rows from 1; the frame is its own, run while the game stands).
  MenuWatch& watch = MenuWatch_Get();
  {
    MenuWatchPad heard[HBM_CONTROLLERS];
    for (int i = 0; i < HBM_CONTROLLERS; ++i) {
      heard[i].pressed = pads[i].pressed;
      heard[i].pointerLive = pads[i].pointerLive;
      if (i == pointing) {
        heard[i].pointerMoved = sMenu.pointer.moved != 0;
        heard[i].rowUnder = under + 1;
      }
    }
    if (opening && sMenu.focus == kNoFocus) watch.OpenedUnlit(kWatchId);
    static_assert(HBM_CONTROLLERS <= MenuWatch::kMaxPads);
    watch.Judge(kWatchId, sMenu.focus + 1, heard, HBM_CONTROLLERS, KPAD_BUTTON_A, KPAD_BUTTON_B | KPAD_BUTTON_HOME);
  }
  // B and A by the menus' one rule: B (or home), over A in the same frame,
  // goes back to the game; A takes the button lit as the frame began (a
  // click of a pointer that moved, only on a button).
  switch (MenuRule_TakeResolved(pads, HBM_CONTROLLERS, KPAD_BUTTON_A, KPAD_BUTTON_B | KPAD_BUTTON_HOME)) {
    case MenuTake::kBack:
      watch.Took(kWatchId, MenuWatch::kBack);
      watch.EndFrame();
      sMenu.selected = HOME_MENU_BACK;
      HBMPlayMenuCue(HBM_CUE_CHOOSE);
      return 0;
    case MenuTake::kLit:
      if (sMenu.focus == kNoFocus) break;
      watch.Took(kWatchId, sMenu.focus + 1);
      watch.EndFrame();
      sMenu.selected = kButtons[sMenu.focus].id;
      HBMPlayMenuCue(HBM_CUE_CHOOSE);
      return 0;
    default:
      break;
  }
  // A moving pointer lights the button under it (none beside them); the
  // d-pad after it in the same frame, and the pointer then rests.
  if (sMenu.pointer.moved) sMenu.focus = under;
  constexpr u32 kDirections = KPAD_BUTTON_LEFT | KPAD_BUTTON_RIGHT | KPAD_BUTTON_UP | KPAD_BUTTON_DOWN;
  if (pressed & kDirections) sMenu.pointer.Rest();
  if (pressed & (KPAD_BUTTON_LEFT | KPAD_BUTTON_RIGHT)) sMenu.focus = sMenu.focus == 1 ? 2 : 1;
  if (pressed & KPAD_BUTTON_UP) sMenu.focus = 0;
  if ((pressed & KPAD_BUTTON_DOWN) && sMenu.focus <= 0) sMenu.focus = 1;
  // A click for each button the focus comes to.
  if (sMenu.focus != kNoFocus && sMenu.focus != sMenu.heardFocus) HBMPlayMenuCue(HBM_CUE_FOCUS);
  sMenu.heardFocus = sMenu.focus;
  watch.Lit(kWatchId, sMenu.focus + 1);
  watch.EndFrame();
  return -1;
}

void Fill(const Rect& r) {
  glBegin(GX_QUADS);
  glVertex3f(r.x0, r.y0, kZ);
  glVertex3f(r.x1, r.y0, kZ);
  glVertex3f(r.x1, r.y1, kZ);
  glVertex3f(r.x0, r.y1, kZ);
  glEnd();
}

void Label(const char* text, const Rect& r, f32 pixel) {
  const f32 w = HomeMenuFont_Width(text, pixel);
  HomeMenuFont_Draw(text, 0.5f * (r.x0 + r.x1 - w), 0.5f * (r.y0 + r.y1) - 3.5f * pixel, kZ, pixel);
}

void DrawPointer(f32 x, f32 y) {
  glColor4f(0.1f, 0.1f, 0.15f, 1.0f);
  glBegin(GX_TRIANGLES);
  glVertex3f(x - 3, y + 4, kZ);
  glVertex3f(x - 3, y - 27, kZ);
  glVertex3f(x + 21, y - 19, kZ);
  glEnd();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBegin(GX_TRIANGLES);
  glVertex3f(x, y, kZ);
  glVertex3f(x, y - 22, kZ);
  glVertex3f(x + 16, y - 17, kZ);
  glEnd();
}

void Draw() {
  // The layer's state this changes, put back at the end.
  const u32 caps[] = {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_LIGHTING, GL_CULL_FACE, GL_FOG, GL_ALPHA_TEST, GL_BLEND};
  u8 was[std::size(caps)];
  for (size_t i = 0; i < std::size(caps); ++i) was[i] = glIsEnabled(caps[i]);
  for (u32 cap : caps) glDisable(cap);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glOrtho(-kHalfW, kHalfW, -kHalfH, kHalfH, 0.0f, 500.0f);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);

  glColor4f(0.0f, 0.0f, 0.0f, 0.6f);  // the frozen picture darkened
  Fill(Rect{-kHalfW, -kHalfH, kHalfW, kHalfH});
  for (int i = 0; i < static_cast<int>(std::size(kButtons)); ++i) {
    const Button& b = kButtons[i];
    const bool focused = i == sMenu.focus;
    if (b.id == HOME_MENU_BACK) {
      glColor4f(focused ? 0.25f : 0.15f, focused ? 0.45f : 0.17f, focused ? 0.8f : 0.22f, 0.95f);
    } else {
      glColor4f(focused ? 0.35f : 0.82f, focused ? 0.62f : 0.84f, focused ? 1.0f : 0.88f, 1.0f);
    }
    Fill(b.rect);
    if (b.id == HOME_MENU_BACK) {
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    } else {
      glColor4f(0.12f, 0.14f, 0.2f, 1.0f);
    }
    Label(sMenu.words->*b.label, b.rect, 3.0f);
  }
  glColor4f(0.85f, 0.87f, 0.92f, 1.0f);
  HomeMenuFont_Draw(sMenu.words->title, -kHalfW + 20.0f, -kHalfH + 20.0f, kZ, 3.0f);
  if (sMenu.pointerSeen) DrawPointer(sMenu.pointerX, sMenu.pointerY);

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  for (size_t i = 0; i < std::size(caps); ++i) {
    if (was[i]) {
      glEnable(caps[i]);
    } else {
      glDisable(caps[i]);
    }
  }
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

int SelectBtnNum() { return sMenu.selected; }

// The menu plays its own cues through the sound layer's hooks (the game
// installs sound/menucues.h there): the archive's bytes and the sound work
// memory the wrapper hands over are not needed. The cues are kept when the
// menu closes, so the chime of the choice rings out.
void CreateSound(void*, void*, u32) { HBMLoadMenuCues(); }
void UpdateSound() { HBMUpdateMenuCues(); }
void DeleteSound() {}
void SetAdjustFlag(int) {}

void SetOrthoProjection(f32 top, f32 bottom, f32 left, f32 right, f32 nearZ, f32 farZ) {
  Mtx44 projection;
  C_MTXOrtho(projection, top, bottom, left, right, nearZ, farZ);
  GXSetProjection(projection, GX_ORTHOGRAPHIC);
}

void DrawFrameBehind() {
  FrameBufferCopy copy;
  copy.Startup(false);
  copy.Draw(false);
  copy.Restore();
}

}  // namespace

void HomeMenu_Install() {
  static const HBMLibrary kLibrary = {
      Create,     Init,        Calc,        Draw,          Destroy, CreateSound, UpdateSound,
      DeleteSound, SelectBtnNum, SetAdjustFlag, glEffectCopyFrameBufferEXT, DrawFrameBehind, wiigl_HomeMenu_Reset,
      SetOrthoProjection, /*drawsWithoutFiles=*/true,
  };
  HBMSetLibrary(&kLibrary);
}
