/*
 * Draws a square of the world as a picture on the screen, with marks for the listed map components
 * and a marker for the player on top. The list is static and shared, so components enter and leave
 * it without an element existing, and each frame the renderer walks it in its current order. World
 * positions pass through one mapping, which also rejects whatever lies off the map. Nothing is
 * updated or drawn until the streamed textures are ready.
 */
#include "ui/minimapelement.h"

#include <algorithm>
#include <cstdlib>

#include "host/os.h"
#include "player/playermgr.h"
#include "script/talmyrobject.h"
#include "script/vm.h"
#include "stream/texromstr.h"
#include "ui/elementclass.h"
#include "ui/mapcomponent.h"
#include "ui/scriptargs.h"
#include "ui/texentries.h"

MinimapElement* MinimapElement::mpMinimapElement = nullptr;

namespace {

using texentries::ReadyOrAbsent;
using texentries::Release;
using uiscript::Is;
using uiscript::Num;

// Entries 0 to gNumMarks - 1 are live and distinct; those beyond are leftovers. The pointers are
// not owned, so a component has to be removed before it is destroyed, or sorting and drawing would
// follow a dead pointer.
MapComponent* gMarks[MinimapElement::kMaxMarks];
int gNumMarks = 0;
VM::VMObject* gClass = nullptr;

// A mark is never drawn smaller than this, in screen units.
constexpr float kMinMarkSize = 8.0f;
constexpr float kPlayerMarkSize = 12.0f;

// A quad centred on (cx, cy), its corners in the order DrawQuad takes them.
void CentredQuad(float cx, float cy, float halfW, float halfH, vec2f* p) {
  p[0] = {cx - halfW, cy - halfH};
  p[1] = {cx + halfW, cy - halfH};
  p[2] = {cx - halfW, cy + halfH};
  p[3] = {cx + halfW, cy + halfH};
}

// A colour channel from a script: 0 to 1; what is no number (NaN) leaves the
// channel white.
float Channel(float value) { return value >= 0.0f ? std::min(value, 1.0f) : (value < 0.0f ? 0.0f : 1.0f); }

// minimap:setcolor(red, green, blue): the colour the map's ground is drawn in.
void DSetColor(int n, int) {
  auto* e = static_cast<MinimapElement*>(TalmyrObject::GetThis(MinimapElement::kTalmyrTypeId));
  VM::Assert(e != nullptr, "MinimapElement::DSetColor() : invalid this");
  // The count includes the minimap itself, so three colour arguments make n equal to 4 and the
  // colours sit at indices 1 to 3.
  if (n != 4) {
    VM::Error("Syntax Error: minimapelement:setcolor - Need to have 3 arguments.\n");
    return;
  }
  static const char* const kNames[3] = {"1st argument (red)", "2nd argument (green)", "3rd argument (blue)"};
  for (int i = 0; i < 3; ++i) {
    if (!Is(n, i + 1, VM::TYPE_NUMBER)) {
      VM::Error("Syntax Error: minimapelement:setcolor - %s needs to be a Number.\n", kNames[i]);
      return;
    }
  }
  if (e == nullptr) return;
  // Stored only after all three arguments have passed, so a bad one leaves the old colour whole.
  // For example (0.5, 2, -1) is stored as 0.5, 1, 0.
  e->mRed = Channel(Num(n, 1));
  e->mGreen = Channel(Num(n, 2));
  e->mBlue = Channel(Num(n, 3));
}

const ElementClassMethod kMethods[] = {
    {"setcolor", nullptr, 4, DSetColor},
};

}  // namespace

void MinimapElement::AddMapComponent(MapComponent* map) {
  if (std::find(gMarks, gMarks + gNumMarks, map) != gMarks + gNumMarks) return;
  if (gNumMarks >= kMaxMarks) {
    OSReport("Minimap: more than %d objects on the map; one is left off\n", kMaxMarks);
    return;
  }
  gMarks[gNumMarks++] = map;
  // qsort is not stable: components with equal sort keys may change places whenever one is added.
  std::qsort(gMarks, static_cast<size_t>(gNumMarks), sizeof gMarks[0], MapSortCB);
}

void MinimapElement::RemoveMapComponent(MapComponent* map) {
  MapComponent** at = std::find(gMarks, gMarks + gNumMarks, map);
  if (at == gMarks + gNumMarks) return;
  *at = gMarks[--gNumMarks];
}

// The keys are compared rather than subtracted, because the difference of two distant s32 values
// can overflow and turn the order round.
int MinimapElement::MapSortCB(const void* a, const void* b) {
  const s32 ka = (*static_cast<MapComponent* const*>(a))->GetSortKey();
  const s32 kb = (*static_cast<MapComponent* const*>(b))->GetSortKey();
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

int MinimapElement::GetNumMarks() { return gNumMarks; }
MapComponent* MinimapElement::GetMark(int i) { return i >= 0 && i < gNumMarks ? gMarks[i] : nullptr; }

MinimapElement::MinimapElement(const Halvoran::Crc32* background, float x, float y, float height, float width,
                               int layer, float alpha, int visible, float worldX, float worldZ, float worldSize,
                               u32 player, UnloadCallback unload)
    : OverlayElement(background, x, y, height, width, layer, alpha, visible),
      mfWorldX(worldX),
      mfWorldZ(worldZ),
      mfWorldSize(worldSize),
      mnPlayerIcon(player),
      mpfnUnload(unload) {
  mpBackground = TexRomStr::Create(mNameId, 0, 0);
  if (player != 0) mpPlayer = TexRomStr::Create(player, 0, 0);
  mpMinimapElement = this;
}

MinimapElement::~MinimapElement() {
  Release(&mpBackground);
  Release(&mpPlayer);
  if (mpfnUnload != nullptr) mpfnUnload(this);
  // A newer minimap may have taken the pointer already; only the element it still names may clear
  // it. The unload callback above runs while it is still set.
  if (mpMinimapElement == this) mpMinimapElement = nullptr;
}

bool MinimapElement::IsTalmyrType(int typeId) {
  return typeId == kTalmyrTypeId || OverlayElement::IsTalmyrType(typeId);
}

VM::VMObject* MinimapElement::GetTalmyrClass() {
  return ElementClass_Get(&gClass, "minimapelement", ElementBaseMethods::BEFORE, kMethods);
}

int MinimapElement::IsReady() { return ReadyOrAbsent(mpBackground) && ReadyOrAbsent(mpPlayer); }

int MinimapElement::IsReadyToDie() { return OverlayElement::IsReadyToDie() && IsReady(); }

void MinimapElement::Update(Input* input, float dt, int paused) {
  if (IsReady()) OverlayElement::Update(input, dt, paused);
}

bool MinimapElement::ToScreen(float wx, float wz, float* sx, float* sy) const {
  // Written as a negation so that a NaN size is turned away along with zero and negative ones,
  // before the divisions.
  if (!(mfWorldSize > 0.0f)) return false;
  // With the centre at (0, 0) and a size of 100, the point (25, 25) gives u 0.75 and v 0.25: v
  // falls as z grows. Points on the border count as inside, and the outputs stay unwritten when
  // the result is false.
  const float u = (wx - mfWorldX) / mfWorldSize + 0.5f;
  const float v = 0.5f - (wz - mfWorldZ) / mfWorldSize;
  if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) return false;
  *sx = mX + u * mWidth;
  *sy = mY + v * mHeight;
  return true;
}

void MinimapElement::RenderElement() {
  if (!IsReady()) return;
  const float ground[4] = {mRed, mGreen, mBlue, mAlpha};
  const float white[4] = {1, 1, 1, mAlpha};
  vec2f p[9];
  BuildModePoints(0, p);
  DrawQuad(mNameId, p, ground);
  // Each mark covers its rectangle on the ground, never less than a dot.
  const float perMetreX = mfWorldSize > 0.0f ? mWidth / mfWorldSize : 0.0f;
  const float perMetreZ = mfWorldSize > 0.0f ? mHeight / mfWorldSize : 0.0f;
  for (int i = 0; i < gNumMarks; ++i) {
    const MapComponent* mark = gMarks[i];
    float sx, sy;
    // Only the centre decides: a mark centred on the map is drawn whole even if it overhangs the
    // edge, and one centred outside is dropped entirely.
    if (!mark->IsResolved() || !ToScreen(mark->mfCentreX, mark->mfCentreZ, &sx, &sy)) continue;
    const float halfW = std::max(mark->mfHalfX * perMetreX, 0.5f * kMinMarkSize);
    const float halfH = std::max(mark->mfHalfZ * perMetreZ, 0.5f * kMinMarkSize);
    CentredQuad(sx, sy, halfW, halfH, p);
    DrawQuad(mark->GetIcon(), p, white);
  }
  const V_t* player = PlayerMgr::mpPlayerMgr != nullptr ? PlayerMgr::GetPos(0) : nullptr;
  float sx, sy;
  if (mpPlayer != nullptr && player != nullptr && ToScreen(player->x, player->z, &sx, &sy)) {
    // The marker has a fixed size, whatever the scale of the map.
    CentredQuad(sx, sy, 0.5f * kPlayerMarkSize, 0.5f * kPlayerMarkSize, p);
    DrawQuad(mnPlayerIcon, p, white);
  }
}
