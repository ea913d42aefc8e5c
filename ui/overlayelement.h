// The base of every element the overlay shows in its layers: a rectangle in
// pixels of a 640 by 480 screen (y grows upward), a layer, a name id (for
// textured kinds also the texture bound when drawing), an alpha, visibility
// and up to four effects that animate it. It turns the rectangle and its
// effects into the four corners that are drawn, publishes the script methods
// every element kind shares, and holds the draw modes and quad-drawing
// functions of the textured kinds.
//
// Scripts see normalised values: x and width cross the script boundary
// multiplied by 640 on the way in and divided by 640 on the way out, y and
// height by 480.
#pragma once

#include "core/crc32.h"
#include "host/types.h"
#include "script/talmyrobject.h"

class ElementEffects;
struct Input;

struct vec2f {
  float x, y;
};

class OverlayElement : public TalmyrObject {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0xE8AC6B8Eu);  // "overlayelement"
  static constexpr int kMaxEffects = 4;

  // Height comes before width. Freeze-when-paused is set unless the game is
  // paused (or a system condition is raised) right now: an element made
  // during a pause keeps animating through it.
  OverlayElement(const Halvoran::Crc32* name, float x, float y, float height, float width, int layer, float alpha,
                 int visible);
  // Deletes the effects; does not take the element out of the overlay.
  ~OverlayElement() override;

  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override = 0;
  virtual void RenderElement() = 0;
  // Runs the effects in slot order (see the source).
  virtual void Update(Input* input, float dt, int paused);
  // With die-when-done set: true once no effect is left or all are finished.
  virtual int IsReadyToDie();
  virtual int IsReady() { return 1; }
  virtual int IsVisisble() { return mVisible == 1; }

  // Asks the overlay to remove (and delete) this element.
  void Remove();
  // UpdatePosition on every effect.
  void UpdateEffects();
  void ClearEffects();
  // Inserts by priority: in front of the first effect of lower priority,
  // equal priorities in the order added. A fifth effect is refused (deleted,
  // reported); false then.
  bool AddEffect(ElementEffects* effect);
  // A fade effect over the alpha; a fade already present is replaced in its
  // slot.
  void AddFadeEffect(float time, u32 modeId, int dieWhenDone);
  // The drawn position of a corner: the average of the effects' corners
  // (animation effects excepted) over the element's corner, or the plain
  // rectangle when no effect reports one.
  void GetPostEffectPos(int corner, float* x, float* y);
  int GetEffectCount() const { return mEffectCount; }
  ElementEffects* GetEffect(int slot) const { return slot >= 0 && slot < mEffectCount ? mapEffects[slot] : nullptr; }

  // The 31 shared script methods, named className + "_" + method.
  static void AddBaseTalmyrFunctions(VM::VMObject* classTable, const char* className);
  // Only the shared methods named in only (count of them), in that order.
  static void AddBaseTalmyrFunctions(VM::VMObject* classTable, const char* className, const char* const* only,
                                     int count);
  // A draw-mode name id to a mode 0 to 6 (6 draws nothing).
  static int ModeCrc2Enum(u32 modeId);
  // Copies in to out, replacing each "@dFFFF" by values[d] printed with the
  // four-character format FFFF. out holds outSize bytes and is always ended.
  static void ParseString(char* out, u32 outSize, const char* in, const float* values, int numValues);

  // Quad drawing in the draw modes (texture names are name ids; p as built by
  // BuildModePoints).
  static void DrawQuad(u32 texture, const vec2f* p, const float* rgba);
  static void DrawQuadMirror(u32 texture, const vec2f* p, const float* rgba);
  static void DrawVertMirror(u32 texture, const vec2f* p, const float* rgba);
  static void DrawHorzMirror(u32 texture, const vec2f* p, const float* rgba);
  static void DrawTopBottomSeparate(u32 topTexture, u32 bottomTexture, const vec2f* p, const float* rgba);
  static void DrawLeftRightSeparate(u32 leftTexture, u32 rightTexture, const vec2f* p, const float* rgba);
  // The points a mode draws from the element's drawn corners; returns how
  // many (at most 9).
  int BuildModePoints(int mode, vec2f* out);
  // Draws the element's drawn corners in a mode with its drawing function
  // (modes 4 and 5 take the second texture; mode 6 draws nothing).
  void DrawInMode(int mode, u32 texture, u32 secondTexture, const float* rgba);

  float mX, mY, mHeight, mWidth;
  s32 mLayer;
  u32 mNameId;
  float mAlpha;
  ElementEffects* mapEffects[kMaxEffects] = {};
  s8 mEffectCount = 0;
  s8 mVisible;
  s8 mDieWhenDone = 0;
  s8 mFreezeWhenPaused = 1;
  // Set while Update runs the effects: a script called by an effect may
  // clear them (cleareffects), which then only marks them removed; they go
  // once the effects' loop is done.
  s8 mbUpdatingEffects = 0;
  s8 mbEffectsCleared = 0;
  // The overlay's list of elements removed during an update pass.
  OverlayElement* mpNextRemoved = nullptr;

 private:
  void DeleteEffectAt(int slot);
  void DeleteRemovedEffects();
};
