/*
 * Draws the interaction prompts of up to two players as the overlay's message. ShowPrompts
 * installs the shared display and keeps the overlay's shown counter, and Clear takes the display
 * down and frees its panel. RenderMessage stores no prompts: it gathers them from the players on
 * each call, then draws coloured lines for two players or textured panels otherwise.
 */
#include "ui/playerinteracttext.h"

#include "core/db.h"
#include "player/player.h"
#include "player/playermgr.h"
#include "render/gl/gl.h"
#include "stream/texromstr.h"
#include "ui/gltextmgr.h"
#include "ui/overlaydesc.h"

namespace {

constexpr u32 kAlignLeft = 1;
constexpr u32 kAlignCentre = 2;
constexpr float kLineStep = 24.0f;
constexpr float kTextInset = 32.0f;

// Null until Get is first called, which lets Clear run without creating the display.
PlayerInteractText* sDisplay = nullptr;

}  // namespace

PlayerInteractText* PlayerInteractText::Get() {
  static PlayerInteractText display;
  sDisplay = &display;
  return sDisplay;
}

void PlayerInteractText::ShowPrompts(int any) {
  Overlay* o = Overlay::mpOverlay;
  if (o == nullptr) return;
  if (any != 0) {
    Overlay::SetMessageDisplay(Get());
    // Held at one rather than counted up each frame: a prompt shown for a
    // while would otherwise stay on screen as long again after it went.
    if (o->mbMessageShown < 1) o->mbMessageShown = 1;
  } else if (o->mbMessageShown > 0) {
    --o->mbMessageShown;
  }
}

void PlayerInteractText::Clear() {
  // Another message's display is left in place.
  if (Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mpMessageDisplay == sDisplay) {
    Overlay::SetMessageDisplay(nullptr);
  }
  if (sDisplay != nullptr && sDisplay->mpPanel != nullptr) {
    sDisplay->mpPanel->Delete(0);
    sDisplay->mpPanel = nullptr;
  }
}

void PlayerInteractText::RenderMessage(float alpha) {
  const Overlay* o = Overlay::mpOverlay;
  if (o == nullptr || o->mpDesc == nullptr) return;
  const OverlayDesc& d = *o->mpDesc;
  // Player 1's prompts, then player 2's; the owner of each.
  u32 ids[2 * Player::kMaxPrompts];
  int owner[2 * Player::kMaxPrompts];
  int count = 0;
  for (int n = 0; n < 2; ++n) {
    const Player* p = PlayerMgr::GetPlayer(n);
    if (p == nullptr) continue;
    // The second limit keeps the count within the arrays, which have room for kMaxPrompts from
    // each player.
    for (int i = 0; i < p->mnPrompts && i < Player::kMaxPrompts; ++i) {
      ids[count] = p->manPrompts[i];
      owner[count++] = n;
    }
  }
  glTextMgr::SetScale(d.interactsize.get(), d.interactsize.get());
  const float x = 640.0f * d.interactx.get();
  const float y = 480.0f * d.interacty.get() - o->mfInteractTextOffset;
  const PlayerMgrDesc* colours = PlayerMgr::mpPlayerMgr != nullptr ? PlayerMgr::mpPlayerMgr->mpDesc : nullptr;
  if (PlayerMgr::EffectivePlayerCount() == 2 && colours != nullptr) {
    for (int i = count - 1; i >= 0; --i) {
      const char* text = DB_GetString(ids[i]);
      const be_f32* c = owner[i] == 0 ? colours->p1color : colours->p2color;
      // Prompt 0 stays at y and each further one is 24 less: with y = 400, prompt 2 is at 352.
      glTextMgr::printNow(x, y - kLineStep * static_cast<float>(i), c[0].get(), c[1].get(), c[2].get(), alpha,
                          kAlignCentre, "%s", text != nullptr ? text : "");
    }
  } else {
    const float w = 640.0f * d.interactwidth.get();
    const float h = 480.0f * d.interactheight.get();
    // Created on first need, and again after Clear. Until it is ready the text is drawn without a
    // panel.
    if (mpPanel == nullptr && d.interacttex.get() != 0u) mpPanel = TexRomStr::Create(d.interacttex.get(), 0, 0);
    for (int i = count - 1; i >= 0; --i) {
      const char* text = DB_GetString(ids[i]);
      // A skipped prompt still keeps its place, as the position comes from i.
      if (text == nullptr || text[0] == '\0') continue;
      // Panels step by half their height and so overlap; counting down draws prompt 0 last, over
      // the rest.
      const float top = y - 0.5f * h * static_cast<float>(i);
      if (mpPanel != nullptr && mpPanel->IsReady()) {
        glEnable(GL_BLEND);
        glBlendFunc(4, 5);
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, alpha);
        glBindTexture(GL_TEXTURE_2D, mpPanel->mvId);
        Overlay::RenderPiece(x, top - h, w, h, 0);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
      }
      // With top = 400 and h = 48 the panel starts at 352 and the text is at 376, half way.
      glTextMgr::printNow(x + kTextInset, top - 0.5f * h, 1, 1, 1, alpha, kAlignLeft, "%s", text);
    }
  }
  // The scale is shared, so it is put back for later text.
  glTextMgr::SetScale(1, 1);
}
