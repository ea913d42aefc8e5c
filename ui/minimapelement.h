// The minimap: an overlay element that shows a square of the world seen from
// above in a rectangle of the screen, with the icon of every map component
// on the map (ui/mapcomponent.h) at its place and player 1 as a marker.
//
// The list of components on the map belongs to the map, not to one element:
// components go on and off it whether or not a minimap is shown, and a
// minimap made later shows those already on it. The list is sorted by the
// components' sort keys, smallest first (drawn first); a removal moves the
// last entry into the gap, so the order holds again only after the next
// addition.
#pragma once

#include "ui/overlayelement.h"

class MapComponent;
class TexRomStr;

class MinimapElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(Halvoran::Crc32("minimapelement").Value());
  static constexpr int kMaxMarks = 256;
  using UnloadCallback = void (*)(OverlayElement*);

  static MinimapElement* mpMinimapElement;  // the latest minimap shown; null without one

  // A component on the map (appended, then the list sorted); nothing when it
  // is listed or the list is full (reported).
  static void AddMapComponent(MapComponent* map);
  // The first entry equal to it goes, the last entry taking its place.
  static void RemoveMapComponent(MapComponent* map);
  // -1, 0 or 1 as a's sort key is below, equal to or above b's (the entries
  // are MapComponent pointers).
  static int MapSortCB(const void* a, const void* b);
  static int GetNumMarks();
  static MapComponent* GetMark(int i);

  // The element covers (x, y) to (x + width, y + height) on the screen; it
  // shows the square of side worldSize centred on (worldX, worldZ), x to the
  // right and z down the screen. background and player are texture name ids
  // (streamed; the element waits for them).
  MinimapElement(const Halvoran::Crc32* background, float x, float y, float height, float width, int layer,
                 float alpha, int visible, float worldX, float worldZ, float worldSize, u32 player,
                 UnloadCallback unload);
  ~MinimapElement() override;
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  int IsReady() override;
  int IsReadyToDie() override;
  void Update(Input* input, float dt, int paused) override;
  void RenderElement() override;

  // A world point on the screen; false when it lies outside the map.
  bool ToScreen(float wx, float wz, float* sx, float* sy) const;

  // The colour the map's ground is drawn in, white as its picture stands:
  // a script darkens it with the world at night (setcolor). The marks and
  // the player's marker keep their own colours.
  float mRed = 1, mGreen = 1, mBlue = 1;
  float mfWorldX, mfWorldZ, mfWorldSize;
  u32 mnPlayerIcon;
  UnloadCallback mpfnUnload;
  TexRomStr* mpBackground = nullptr;
  TexRomStr* mpPlayer = nullptr;
};
