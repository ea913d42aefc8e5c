// The overlay's drawing. Render queues draw callbacks into the render bins
// once per frame; the render manager draws them after the world: effects in
// bin 14, the interface proper in bin 15, the iris, the loading icon and the
// title centre in bin 17, the system layers, the ban icon and the cursors in
// bin 18. All 2-D drawing is in screen space (640 by 480, y up).
#include <cmath>

#include "core/db.h"
#include "host/gx/gxenum.h"
#include "host/os.h"
#include "core/movie.h"
#include "render/core/nimbra.h"
#include "render/gl/effectbuffer.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"
#include "render/underwatereffect.h"
#include "ui/fixedstringids.h"
#include "ui/gltextmgr.h"
#include "ui/overlay.h"
#include "ui/overlay_savegame.h"
#include "ui/overlaydesc.h"
#include "ui/overlayelement.h"
#include "ui/subtitlemgr.h"
#include "stream/texromstr.h"
#include "ui/texentries.h"

namespace {

using texentries::Ready;

constexpr u32 kKeepInDeath = 4;
// The printer's font slots: the game hands it "font_ingame" first, which takes
// the higher slot, and then "font_header".
constexpr int kHeaderFontSlot = 0, kIngameFontSlot = 1;

Overlay* Of(void* arg) { return static_cast<Overlay*>(arg); }

void ScreenQuad(float x0, float y0, float x1, float y1) { Overlay::RenderPiece(x0, y0, x1 - x0, y1 - y0, 0); }

// A half-screen quad with t from tBottom at its bottom edge to tTop at its top.
void HalfQuad(float y0, float y1, float tBottom, float tTop) {
  glBegin(GX_TRIANGLESTRIP);
  glTexCoord2f(0, tBottom);
  glVertex3f(0, y0, 0);
  glTexCoord2f(1, tBottom);
  glVertex3f(640, y0, 0);
  glTexCoord2f(0, tTop);
  glVertex3f(0, y1, 0);
  glTexCoord2f(1, tTop);
  glVertex3f(640, y1, 0);
  glEnd();
}

void BlendTexture(bool on) {
  if (on) {
    glEnable(GL_BLEND);
    glBlendFunc(4, 5);
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
  }
}

void DarkenFrame(const Overlay* o) {
  if (!o->mbDarkenFrame) return;
  glEnable(GL_BLEND);
  glBlendFunc(4, 5);
  glColor4f(0, 0, 0, o->mfDarkenAlpha);
  ScreenQuad(0, 0, 640, 480);
  glDisable(GL_BLEND);
}

void RenderLayers(Overlay* o, int first, int last, bool cullSwitch) {
  for (int layer = first; layer <= last; ++layer) {
    for (int i = 0; i < o->manLayerCount[layer]; ++i) {
      OverlayElement* e = o->mapLayers[layer][i];
      if (!e->IsVisisble()) continue;
      if (cullSwitch) glDisable(GL_CULL_FACE);
      BlendTexture(true);
      e->RenderElement();
      BlendTexture(false);
      if (cullSwitch) glEnable(GL_CULL_FACE);
    }
  }
}

void RenderEffectsCB(void* arg) {
  Overlay* o = Of(arg);
  o->RefindGoneEffectRecords();
  for (EffectDesc* record : o->mapEffectRecords) {
    if (record == nullptr || record->type.get() == 0 || record->strength.get() <= 0.0f) continue;
    glFrameBufferEffectSetStrengthExt(record->strength.get());
    glFrameBufferEffectSetTechniqueExt(record->technique.get());
    switch (record->type.get()) {
      case 1:
        glColor3f(record->r.get(), record->g.get(), record->b.get());
        glFrameBufferEffectExt(GL_EFFECT_TINTED_GREY);
        break;
      case 2:
        glFrameBufferEffectExt(GL_EFFECT_BLUR);
        break;
      case 3:
        glFrameBufferEffectExt(static_cast<GL_EFFECT_e>(3));
        break;
      case 4:
        glFrameBufferEffectExt(static_cast<GL_EFFECT_e>(4));
        break;
      case 5:
        glColor4f(record->r.get(), record->g.get(), record->b.get(), 1);
        glFrameBufferEffectSetFadeColorExt(record->fader.get(), record->fadeg.get(), record->fadeb.get(), 1);
        glFrameBufferEffectExt(GL_EFFECT_GEL);
        break;
      case 6:
        glFrameBufferEffectExt(GL_EFFECT_BLOOM);
        break;
      case 7:
        glFrameBufferEffectExt(static_cast<GL_EFFECT_e>(9));
        break;
      default:  // an unknown effect name (-1) draws nothing
        break;
    }
  }
}

void RenderCB(void* arg) {
  Overlay* o = Of(arg);
  if (o->mpMessageDisplay == nullptr || o->mfMessageLevel <= 0.0f) return;
  GL_PushOrtho();
  o->mpMessageDisplay->RenderMessage(o->mfMessageLevel);
  GL_PopOrtho();
}

void RenderElementsCB(void* arg) {
  GL_PushOrtho();
  RenderLayers(Of(arg), 0, Overlay::kNumGameLayers - 1, true);
  GL_PopOrtho();
}

void RenderSysElemCB(void* arg) {
  Overlay* o = Of(arg);
  GL_PushOrtho();
  DarkenFrame(o);
  RenderLayers(o, Overlay::kNumGameLayers, Overlay::kNumLayers - 1, false);
  GL_PopOrtho();
}

// The text of a string to print, or null when it has none (the string table
// says so in the log).
const char* StringToPrint(u32 id) {
  const char* text = DB_GetString(id);  // 8-bit, whatever the width of the language's file
  return text != nullptr && text[0] != '\0' ? text : nullptr;
}

void PrintString(u32 id, float x, float y, float r, float g, float b, u32 align) {
  if (const char* text = StringToPrint(id)) glTextMgr::printNow(x, y, r, g, b, 1, align, "%s", text);
}

// A loading screen's words over its pictures, where the pictures leave the
// sky clear for them (below the game's name): the heading large in the header
// font, the text wrapped below it in the game's font (lower when the heading
// takes two lines), each over a dark shadow and as opaque as the pictures, so
// that they fade with them.
void RenderFadeCaption(Overlay* o) {
  const struct {
    u32 id;
    int slot;
    float scale, lineStep, spaceBelow, r, g, b;
  } blocks[] = {
      {o->mnFadeCaptionHeading, kHeaderFontSlot, 2.0f, 44.0f, 55.0f, 1.0f, 0.84f, 0.43f},
      {o->mnFadeCaptionText, kIngameFontSlot, 1.6f, 28.0f, 0.0f, 1.0f, 0.96f, 0.87f},
  };
  if (glTextMgr::mpMgr == nullptr) return;
  const int slot = glTextMgr::mpMgr->GetCurrentSlot();
  float sx = 1, sy = 1;
  glTextMgr::GetScale(sx, sy);
  const float a = o->mfFadeAmount;
  float y = 349.0f;  // the middle of the heading's first line
  for (const auto& block : blocks) {
    const char* text = block.id != 0 ? StringToPrint(block.id) : nullptr;
    if (text == nullptr) continue;
    glTextMgr::SetFont(block.slot);
    glTextMgr::SetScale(block.scale, block.scale);
    glTextMgr::printWrapNow(42, y - 2, block.lineStep, 560, 0.02f, 0.03f, 0.06f, a, 0, "%s", text);
    glTextMgr::printWrapNow(40, y, block.lineStep, 560, block.r, block.g, block.b, a, 0, "%s", text);
    const int lines = glTextMgr::mpMgr->GetNumWrapLines();
    y -= static_cast<float>(lines > 1 ? lines - 1 : 0) * block.lineStep + block.spaceBelow;
  }
  glTextMgr::SetScale(sx, sy);
  glTextMgr::SetFont(slot);
}

// The skip prompt's picture is a texture record like every other picture of
// the interface: its entry is asked for by the descriptor's id and drawn once
// streamed in. A descriptor that names none, or names one no file holds,
// shows the words alone (binding the bare id would draw an empty white
// texture object).
void RenderSkipPromptPicture(Overlay* o) {
  const OverlayDesc& d = *o->mpDesc;
  if (d.interacttex.get() == 0 || o->mbSkipPromptTextureMissing) return;
  if (o->mpSkipPromptTexture == nullptr) {
    o->mpSkipPromptTexture = TexRomStr::Create(d.interacttex.get(), 0, 0);
    if (o->mpSkipPromptTexture == nullptr) {
      o->mbSkipPromptTextureMissing = 1;
      OSReport("Overlay: the skip prompt's picture %08X is in no file; the prompt shows its words alone\n",
               static_cast<unsigned>(d.interacttex.get()));
      return;
    }
  }
  if (!Ready(o->mpSkipPromptTexture)) return;
  BlendTexture(true);
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, o->mpSkipPromptTexture->mvId);
  const float w = 640.0f * d.interactwidth.get();
  const float h2 = 480.0f * d.interactheight.get();
  ScreenQuad(64, 408 - h2 / 2, 64 + w, 408 + h2 / 2);
  BlendTexture(false);
}

void RenderCutsceneCB(void* arg) {
  Overlay* o = Of(arg);
  if (o->mnState == Overlay::STATE_GAME_LOCK) {
    o->mfBarAmount = 0;
    o->mnCutsceneFlags = 0;
    return;
  }
  GL_PushOrtho();
  DarkenFrame(o);
  const float h = 72.0f * o->mfBarAmount;
  if (h > 0.0f) {
    glColor4f(0, 0, 0, 1);
    ScreenQuad(0, 0, 640, h);
    ScreenQuad(0, 480 - h, 640, 480);
    // The skip prompt waits for the fade (a loading screen fading out over
    // the cutscene) to be gone: its words are drawn over everything.
    if ((o->mnCutsceneFlags & 0x01) && o->mpDesc != nullptr && o->mfFadeAmount <= 0.0f) {
      RenderSkipPromptPicture(o);
      PrintString(FixedStringId::kCutsceneSkipPrompt, 112, 408, 1, 1, 1, 1);
    }
  }
  if (o->mnCutsceneFlags & 0x08) PrintString(FixedStringId::kCutsceneWaiting, 320, 240, 0.9411765f, 0.7490196f, 0, 0);
  if (o->mnCutsceneFlags & 0x04) PrintString(FixedStringId::kCutscenePaused, 320, 240, 0.9411765f, 0.7490196f, 0, 0);
  GL_PopOrtho();
}

void RenderFadeCB(void* arg) {
  Overlay* o = Of(arg);
  const bool pair = o->mpFadeTexTop != nullptr || o->mpFadeTexBottom != nullptr;
  // A pair that has not streamed in yet draws nothing, not even the colour.
  if (pair && !(Ready(o->mpFadeTexTop) && Ready(o->mpFadeTexBottom))) return;
  GL_PushOrtho();
  const bool blendWasOn = _glBlend_IsEnabled() != 0;
  if (!blendWasOn) glEnable(GL_BLEND);
  glBlendFunc(4, 5);
  if (!pair) {
    glColor4f(o->mfFadeRed, o->mfFadeGreen, o->mfFadeBlue, o->mfFadeAmount);
    ScreenQuad(0, 0, 640, 480);
  } else {
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, o->mfFadeAmount);
    glBindTexture(GL_TEXTURE_2D, o->mpFadeTexTop->mvId);
    HalfQuad(240, 480, 1.0f, 0.125f);
    glBindTexture(GL_TEXTURE_2D, o->mpFadeTexBottom->mvId);
    HalfQuad(0, 240, 0.875f, 0.0f);
    glDisable(GL_TEXTURE_2D);
    RenderFadeCaption(o);
  }
  if (!blendWasOn) glDisable(GL_BLEND);
  GL_PopOrtho();
}

void RenderMovieCB(void* arg) {
  if (Of(arg)->mpMovie != nullptr) Of(arg)->mpMovie->Render();
}

void RenderIrisCB(void* arg) { Of(arg)->mIris.RenderCB(); }

// The loading icon and the cursors are texture records like every other
// picture of the interface. They are drawn while a world change waits for
// the stream manager to let every entry go, so they cannot hold a stream
// entry: they are records of a loaded dataset (the global one), which
// registers each under its id for as long as it is loaded. An id that no
// loaded dataset holds draws nothing (bound bare, it drew an empty white
// texture) and is reported once, naming the descriptor's field.
bool PictureLoaded(OverlayPicture* picture, u32 id, const char* field) {
  if (id != picture->id) {
    picture->id = id;
    picture->reported = 0;
  }
  if (id == 0) return false;
  if (DB_GetTex(id) != nullptr) return true;
  if (!picture->reported) {
    picture->reported = 1;
    OSReport("Overlay: the picture %08X of the overlay record's %s is missing: no loaded dataset holds a texture "
             "record of it; it is not drawn\n",
             static_cast<unsigned>(id), field);
  }
  return false;
}

void DrawLoadingIcon(Overlay* o, float angle) {
  if (o->mpDesc == nullptr) return;
  const OverlayDesc& d = *o->mpDesc;
  if (!PictureLoaded(&o->mLoadIconPicture, d.loadicontexture.get(), "loadicon texture")) return;
  BlendTexture(true);
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, d.loadicontexture.get());
  Overlay::RenderPiece(640.0f * d.loadiconx.get(), 480.0f * d.loadicony.get(), 640.0f * d.loadiconwidth.get(),
                       480.0f * d.loadiconheight.get(), angle);
  BlendTexture(false);
}

void RenderLoadingIconCB(void* arg) {
  GL_PushOrtho();
  DrawLoadingIcon(Of(arg), 20.0f * Of(arg)->mfTimer);
  GL_PopOrtho();
}

void RenderHBMBanIconCB(void* arg) {
  Overlay* o = Of(arg);
  GL_PushOrtho();
  BlendTexture(true);
  glColor4f(1, 1, 1, o->mfBanIconAlpha);
  glBindTexture(GL_TEXTURE_2D, o->mnBanIconId);
  Overlay::RenderPiece(64, 384, 55.68f, 48, 0);
  BlendTexture(false);
  GL_PopOrtho();
}

void RenderCursorCB(void* arg) {
  Overlay* o = Of(arg);
  if (o->mpDesc == nullptr) return;
  GL_PushOrtho();
  BlendTexture(true);
  static const char* const kFields[2][2] = {{"cursor p1tex1", "cursor p1tex2"}, {"cursor p2tex1", "cursor p2tex2"}};
  for (int p = 0; p < 2; ++p) {
    if (!o->mabCursorOn[p]) continue;
    const int second = o->mabAlternateCursor[p] ? 1 : 0;
    const u32 texture = second ? o->manCursorTex2[p] : o->manCursorTex1[p];
    if (!PictureLoaded(&o->maCursorPictures[p][second], texture, kFields[p][second])) continue;
    glColor4f(1, 1, 1, o->mafCursorAlpha[p]);
    glBindTexture(GL_TEXTURE_2D, texture);
    const float s = 640.0f * o->mfCursorSize;
    const float x = o->mpDesc->cursorxoffset.get() + o->mafPointerX[p];
    const float y = o->mpDesc->cursoryoffset.get() + o->mafPointerY[p];
    ScreenQuad(x, y - s, x + s, y);
  }
  BlendTexture(false);
  GL_PopOrtho();
}

bool TitleBackgroundOn(const Overlay* o) {
  return o->mpDesc == nullptr || o->mpDesc->enabletitlebackground.get() != 0 || o->mbTitleBackgroundOn;
}
bool TitleCenterOn(const Overlay* o) {
  return o->mpDesc == nullptr || o->mpDesc->enabletitlecenter.get() != 0 || o->mbTitleCenterOn;
}

void RenderTitleBackgroundCB(void* arg) {
  Overlay* o = Of(arg);
  if (!TitleBackgroundOn(o)) return;
  GL_PushOrtho();
  BlendTexture(true);
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, o->mpTitleTop->mvId);
  HalfQuad(240, 480, 1.0f, 0.0625f);
  glBindTexture(GL_TEXTURE_2D, o->mpTitleBottom->mvId);
  HalfQuad(0, 240, 0.9375f, 0.0f);
  BlendTexture(false);
  GL_PopOrtho();
}

// The continue prompt: its texture once streamed in, and its text, whose
// alpha dips to 0 in the middle of each fade window of the overlay timer.
void RenderPressToContinue(Overlay* o) {
  const OverlayDesc& d = *o->mpDesc;
  if (d.prompttexture_wii.get() != 0 || d.prompttexture_ps2.get() != 0) {
    if (o->mpPromptTexture == nullptr) {
      o->mpPromptTexture = TexRomStr::Create(d.prompttexture_wii.get(), 0, 0);
    } else if (o->mpPromptTexture->IsReady()) {
      glEnable(GL_BLEND);
      glBlendFunc(4, 5);
      glEnable(GL_TEXTURE_2D);
      glColor4f(1, 1, 1, 1);
      glBindTexture(GL_TEXTURE_2D, o->mpPromptTexture->mvId);
      Overlay::RenderPiece(640.0f * d.promptx.get(), 480.0f * d.prompty.get(), 640.0f * d.promptwidth.get(),
                           480.0f * d.promptheight.get(), 0);
      BlendTexture(false);
    }
  }
  if (d.prompttext.get() == 0) return;
  float alpha = d.promptalpha.get();
  const float t = o->mfTimer;
  const float stay = d.promptstaytime.get();
  const float fade = d.promptfadetime.get();
  if (t > stay && t <= stay + fade && fade > 0.0f) {
    alpha = alpha * 2.0f * std::fabs(((t - stay) - fade / 2.0f) / fade);
  } else if (t > stay + fade) {
    o->mfTimer = 0;
  }
  if (Fontset* font = DB_GetFont(static_cast<int>(d.promptfont.get()))) glTextMgr::SetFont(font);
  glTextMgr::SetScale(d.promptwidth.get(), d.promptheight.get());
  const char* text = DB_GetString(d.prompttext.get());
  if (text != nullptr && text[0] != '\0') {
    glTextMgr::printWrapNow(640.0f * d.promptx.get(), 480.0f * d.prompty.get(), 20, 512, d.promptcolor[0].get(),
                            d.promptcolor[1].get(), d.promptcolor[2].get(), alpha, 0, "%s", text);
  }
  glTextMgr::SetScale(1, 1);
  if (Fontset* ingame = DB_GetFont("font_ingame")) glTextMgr::SetFont(ingame);
}

void RenderTitleCenterCB(void* arg) {
  Overlay* o = Of(arg);
  if (Overlay::IsPaused() || o->mnState != Overlay::STATE_NORMAL) return;
  GL_PushOrtho();
  if (TitleCenterOn(o) && Ready(o->mpTitleCenter)) {
    BlendTexture(true);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, o->mpTitleCenter->mvId);
    const float hw = 320.0f * (o->mpDesc ? o->mpDesc->centerscalewidth.get() : 1.0f);
    const float hh = 137.136f * (o->mpDesc ? o->mpDesc->centerscaleheight.get() : 1.0f);
    Overlay::RenderPiece(320 - hw, 240 - hh, 2 * hw, 2 * hh, 0);
    BlendTexture(false);
  }
  if (o->mbShowContinuePrompt && TitleCenterOn(o) && o->mpDesc != nullptr) RenderPressToContinue(o);
  GL_PopOrtho();
}

}  // namespace

void Overlay::Render() {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  if (o->mpMovie != nullptr) {
    if (o->mnSystemCondition > 0 || o->mbSaveState)
      RenderObj_AddCB(18, kKeepInDeath, RenderSysElemCB, o, nullptr);
    else {
      RenderObj_AddCB(15, 0, RenderMovieCB, o, nullptr);
      SubtitleMgr::Render(Overlay_SubtitlesDisplayed());
    }
    return;
  }
  if (o->mnSystemCondition <= 0 && o->mbHUDShown) RenderObj_AddCB(14, kKeepInDeath, RenderEffectsCB, o, nullptr);
  if (o->mbEnabled && (o->mnSystemCondition > 0 || o->mbSaveState))
    RenderObj_AddCB(18, kKeepInDeath, RenderSysElemCB, o, nullptr);
  if (o->mbEnabled && o->mbHUDShown) {
    RenderObj_AddCB(15, 0, RenderCB, o, nullptr);
    RenderObj_AddCB(15, kKeepInDeath, RenderElementsCB, o, nullptr);
  }
  if (o->mpUnderwaterEffect != nullptr) o->mpUnderwaterEffect->Render();
  RenderObj_AddCB(15, 0, RenderCutsceneCB, o, nullptr);
  if (o->mIris.state != OverlayIris::IDLE) RenderObj_AddCB(17, kKeepInDeath, RenderIrisCB, o, nullptr);
  if (o->mbLoadingIconOn) RenderObj_AddCB(17, kKeepInDeath, RenderLoadingIconCB, o, nullptr);
  if (o->mfFadeAmount > 0.0f) RenderObj_AddCB(15, kKeepInDeath, RenderFadeCB, o, nullptr);
  // The subtitles come after the fade in the same bin: a line saying why the
  // screen goes black ("Caught!", "Too late") is read over the black, not
  // under it. A menu stands over the subtitles (they would print across its
  // rows), so they wait while it is up (under a pausing menu their timer
  // waits too, so the line is seen whole after it).
  SubtitleMgr::Render(Overlay_SubtitlesDisplayed() != 0 && o->mnState != STATE_MENU ? 1 : 0);
  if (o->mfBanIconAlpha > 0.0f && o->mbHUDShown) RenderObj_AddCB(18, 0, RenderHBMBanIconCB, o, nullptr);
  if (o->mnSystemCondition <= 0) RenderObj_AddCB(18, kKeepInDeath, RenderCursorCB, o, nullptr);
}

void Overlay::RenderTitle(unsigned showPrompt) {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  o->mbShowContinuePrompt = static_cast<s32>(showPrompt);
  // The title textures are asked for once the descriptor names them.
  if (o->mpDesc != nullptr && o->mpTitleTop == nullptr && o->mpTitleBottom == nullptr) {
    o->mpTitleTop = TexRomStr::Create(o->mpDesc->titletop.get(), 0, 0);
    o->mpTitleBottom = TexRomStr::Create(o->mpDesc->titlebottom.get(), 0, 0);
    if (o->mpDesc->titlecentercount.get() > 0)
      o->mpTitleCenter = TexRomStr::Create(o->mpDesc->titlecenter[0].get(), 0, 0);
  }
  if (Ready(o->mpTitleTop) && Ready(o->mpTitleBottom)) {
    RenderObj_AddCB(15, 0, RenderTitleBackgroundCB, o, nullptr);
    RenderObj_AddCB(17, 0, RenderTitleCenterCB, o, nullptr);
  }
}

void Overlay::RenderLoadingIcon(float t) {
  if (mpOverlay != nullptr) DrawLoadingIcon(mpOverlay, 20.0f * t);
}

void Overlay::FreeContinuePrompt() {
  Overlay* o = mpOverlay;
  if (o == nullptr || o->mpPromptTexture == nullptr) return;
  o->mpPromptTexture->Delete(0);
  o->mpPromptTexture = nullptr;
}

void Overlay::FreeSkipPrompt() {
  Overlay* o = mpOverlay;
  if (o == nullptr || o->mpSkipPromptTexture == nullptr) return;
  o->mpSkipPromptTexture->Delete(0);
  o->mpSkipPromptTexture = nullptr;
}

int Overlay::LoadHBMBanIcon(int textureId) {
  Overlay* o = mpOverlay;
  if (o == nullptr) return -1;
  if (o->mpBanIcon == nullptr) {
    // No file and no loaded dataset holds an icon the stream manager cannot
    // make an entry of: it would never load.
    o->mpBanIcon = TexRomStr::Create(static_cast<u32>(textureId), 0, 0);
    o->mnBanIconId = static_cast<u32>(textureId);
    if (o->mpBanIcon == nullptr) return -1;
  }
  if (!o->mpBanIcon->IsReady()) return 0;
  return o->mpBanIcon->IsRefused() ? -1 : 1;
}

void Overlay::FreeHBMBanIcon() {
  Overlay* o = mpOverlay;
  if (o == nullptr || o->mpBanIcon == nullptr) return;
  o->mpBanIcon->Delete(0);
  o->mpBanIcon = nullptr;
}

void Overlay::SetHBMBanIconAlpha(float alpha) {
  if (mpOverlay != nullptr) mpOverlay->mfBanIconAlpha = alpha;
}

// With an angle, the texture turns about its centre: each corner's texture
// coordinate lies on the circle of radius 1/sqrt(2) round (0.5, 0.5).
void Overlay::RenderPiece(float x, float y, float w, float h, float angle) {
  float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  if (angle != 0.0f) {
    constexpr float k = 0.70710677f;
    const float s = std::sin(angle + 0.78539816f);
    const float c = std::cos(angle + 0.78539816f);
    const float turned[4][2] = {
        {0.5f - k * c, 0.5f + k * s}, {0.5f + k * s, 0.5f + k * c}, {0.5f - k * s, 0.5f - k * c}, {0.5f + k * c, 0.5f - k * s}};
    for (int i = 0; i < 4; ++i) uv[i][0] = turned[i][0], uv[i][1] = turned[i][1];
  }
  const float pos[4][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
  glBegin(GX_TRIANGLESTRIP);
  for (int i = 0; i < 4; ++i) {
    glTexCoord2f(uv[i][0], uv[i][1]);
    glVertex3f(pos[i][0], pos[i][1], 0);
  }
  glEnd();
}
