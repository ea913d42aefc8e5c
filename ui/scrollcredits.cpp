#include "ui/scrollcredits.h"

#include <algorithm>
#include <cstring>

#include "core/crc32.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "host/os.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"
#include "ui/gltextmgr.h"
#include "ui/overlay.h"

ScrollCredits* ScrollCredits::mpSC = nullptr;

namespace {

// The load group the credits text belongs to, freed with the game's data.
constexpr int kCreditsLoadGroup = 10;

}  // namespace

ScrollCredits::ScrollCredits() {
  const u32 id = Halvoran::Crc32("scrollcredits").Value();
  mpDesc = static_cast<const ScrollCreditsDesc*>(DescMgr::FindID(static_cast<int>(id), static_cast<int>(kScrollCreditsDescTypeId)));
  if (mpDesc == nullptr) {
    OSReport("ScrollCredits: no descriptor \"scrollcredits\"; the credits do not roll\n");
  } else if (mpDesc->filename[0] == '\0') {
    OSReport("ScrollCredits: the descriptor \"scrollcredits\" names no credits file\n");
  } else {
    char name[sizeof mpDesc->filename + 1];
    std::memcpy(name, mpDesc->filename, sizeof mpDesc->filename);
    name[sizeof mpDesc->filename] = '\0';
    DB_QFile(kCreditsLoadGroup, name, nullptr, nullptr);
  }
  for (int i = 0; i < kNumSlots; ++i) {
    maSlots[i].flags = 0;
    std::strcpy(maSlots[i].text, " \n");
    maSlots[i].y = kTop - kSpacing * static_cast<f32>(i);
  }
  // A rate of 0 (or a roll without its descriptor) stands still.
  const f32 rate = mpDesc != nullptr ? mpDesc->scrollrate.get() : 0.0f;
  mfStepTime = rate > 0.0f ? 1.0f / (kTop * rate) : 0.0f;
}

ScrollCredits::~ScrollCredits() {
  if (mpText != nullptr) Mem_Free(mpText);
}

void ScrollCredits::Create() {
  if (mpSC == nullptr) mpSC = new ScrollCredits();
}

void ScrollCredits::Destroy() {
  delete mpSC;
  mpSC = nullptr;
}

int ScrollCredits::LoadCredits(const char* data, u32 size) {
  if (mpSC == nullptr) {
    OSReport("ScrollCredits: credits text arrived with no roll to show it; dropped\n");
    return 0;
  }
  ScrollCredits* sc = mpSC;
  if (sc->mpText != nullptr) Mem_Free(sc->mpText);
  sc->mpText = nullptr;
  sc->mpRead = sc->mpEnd = nullptr;
  if (data == nullptr) size = 0;
  // An empty text still arrives (its roll is only blank lines, and ends).
  char* copy = static_cast<char*>(_Mem_Alloc(size > 0 ? size : 1));
  if (copy == nullptr) return 0;
  if (size > 0) std::memcpy(copy, data, size);
  sc->mpText = copy;
  sc->mpRead = copy;
  sc->mpEnd = copy + size;
  return 1;
}

void ScrollCredits::ReadLine(Slot* slot) {
  slot->flags = 0;
  slot->text[0] = '\0';
  if (mpRead >= mpEnd) {
    std::strcpy(slot->text, " ");
    ++mnEndCount;
    return;
  }
  // The line runs to its byte 10 or to the end of the text (the copy is not
  // terminated); at most 255 of its characters are read.
  const char* lineEnd = static_cast<const char*>(std::memchr(mpRead, '\n', static_cast<size_t>(mpEnd - mpRead)));
  if (lineEnd == nullptr) lineEnd = mpEnd;
  const size_t length = std::min<size_t>(static_cast<size_t>(lineEnd - mpRead), kTextSize - 1);
  const char* p = mpRead;
  const char* stop = mpRead + length;
  size_t out = 0;
  while (p < stop) {
    if (*p != '\\') {
      slot->text[out++] = *p++;
      continue;
    }
    // A backslash that ends the line has nothing to escape: dropped.
    if (p + 1 >= stop) break;
    switch (p[1]) {
      case 'h': slot->flags |= LINE_HEADER; break;
      case 'l': slot->flags |= LINE_LEFT; break;
      case 'r': slot->flags |= LINE_RIGHT; break;
      case '\\': slot->text[out++] = '\\'; break;
      default: break;
    }
    p += 2;
  }
  slot->text[out] = '\0';
  mpRead = lineEnd < mpEnd ? lineEnd + 1 : mpEnd;
}

void ScrollCredits::UpdateInternal(f32 dt) {
  if (mpText == nullptr || !(mfStepTime > 0.0f)) return;
  mfTime += dt;
  int steps = 0;
  while (mfTime > mfStepTime) {
    mfTime -= mfStepTime;
    ++steps;
  }
  if (steps == 0) return;
  for (int i = 0; i < kNumSlots; ++i) {
    Slot& slot = maSlots[i];
    slot.y += static_cast<f32>(steps);
    if (slot.y < mfTop) continue;
    // The slot goes to the bottom, under the slot before it (slot 0 under
    // slot 26, which has not moved yet in this update).
    slot.y = maSlots[i == 0 ? kNumSlots - 1 : i - 1].y - mfSpacing;
    ReadLine(&slot);
  }
}

void ScrollCredits::Update(Input*, f32 dt) {
  if (mpSC != nullptr) mpSC->UpdateInternal(dt);
}

bool ScrollCredits::IsDone() { return mpSC != nullptr && mpSC->mnEndCount > kNumSlots; }

void ScrollCredits::Render() {
  if (mpSC != nullptr) RenderObj_AddCB(15, 0, RenderCB, mpSC, nullptr);
}

void ScrollCredits::RenderCB(void* credits) { static_cast<ScrollCredits*>(credits)->RenderInternal(); }

f32 ScrollCredits::AlphaAt(f32 y) const {
  const f32 inStart = 480.0f * mpDesc->fadeinstarty.get(), inEnd = 480.0f * mpDesc->fadeinendy.get();
  const f32 outStart = 480.0f * mpDesc->fadeoutstarty.get(), outEnd = 480.0f * mpDesc->fadeoutendy.get();
  // The divisions only happen with a band of some height: y above a band's
  // near edge is strictly inside it.
  if (y <= inStart || y >= outEnd) return 0.0f;
  if (y <= inEnd) return (y - inStart) / (inEnd - inStart);
  if (y >= outStart) return (outEnd - y) / (outEnd - outStart);
  return 1.0f;
}

void ScrollCredits::RenderInternal() {
  if (mpDesc == nullptr) return;
  const ScrollCreditsDesc& d = *mpDesc;
  GL_PushOrtho();
  glEnable(GL_BLEND);
  glBlendFunc(4, 5);
  glColor4f(d.bgcolor[0].get(), d.bgcolor[1].get(), d.bgcolor[2].get(), d.bgalpha.get());
  Overlay::RenderPiece(0, 0, 640, 480, 0);
  glDisable(GL_BLEND);
  GL_PopOrtho();

  Fontset* normal = DB_GetFont(static_cast<int>(d.normal.get()));
  Fontset* header = DB_GetFont(static_cast<int>(d.header.get()));
  for (const Slot& slot : maSlots) {
    if ((slot.flags & LINE_HEADER) != 0) {
      glTextMgr::SetFont(header);
      glTextMgr::SetScale(d.headersizex.get(), d.headersizey.get());
    } else {
      glTextMgr::SetFont(normal);
      glTextMgr::SetScale(d.normalsizex.get(), d.normalsizey.get());
    }
    f32 x = 320.0f;
    u32 align = 0x20;
    if ((slot.flags & LINE_LEFT) != 0) {
      x = 640.0f * d.leftalignx.get();
      align = 0x21;
    } else if ((slot.flags & LINE_RIGHT) != 0) {
      x = 640.0f * d.rightalignx.get();
      align = 0x22;
    }
    glTextMgr::print(x, slot.y, d.textcolor[0].get(), d.textcolor[1].get(), d.textcolor[2].get(), AlphaAt(slot.y),
                     align, "%s", slot.text);
  }
  glTextMgr::SetScale(1.0f, 1.0f);
}
