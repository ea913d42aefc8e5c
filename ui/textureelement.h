// The overlay's picture elements: a textured rectangle in a colour, drawn in
// one of the element draw modes. A TextureElement draws a texture the
// graphics layer already holds; a TextureStrElement asks the stream manager
// for its texture when made and stays undrawn, frozen and undeletable until
// the texture has streamed in.
#pragma once

#include "ui/overlayelement.h"

class TexRomStr;

class TextureElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0xD70B70B8u);  // "textureelement"

  TextureElement(const Halvoran::Crc32* name, float x, float y, float height, float width, int layer, float alpha,
                 int visible);
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  void RenderElement() override;

  u32 mnSecondTexture = 0;
  u32 mnMode = 0;
  float mRed = 1, mGreen = 1, mBlue = 1;
};

class TextureStrElement : public OverlayElement {
 public:
  static constexpr int kTalmyrTypeId = static_cast<int>(0x6B1C338Bu);  // "texturestrelement"
  using UnloadCallback = void (*)(OverlayElement*);

  TextureStrElement(const Halvoran::Crc32* name, float x, float y, float height, float width, int layer, float alpha,
                    int visible, UnloadCallback unload);
  // Gives back its texture entries, then tells the unload callback.
  ~TextureStrElement() override;
  bool IsTalmyrType(int typeId) override;
  VM::VMObject* GetTalmyrClass() override;
  void RenderElement() override;
  // Effects stand still until the textures are in.
  void Update(Input* input, float dt, int paused) override;
  // Also waits for every texture it holds: a streaming texture keeps it.
  int IsReadyToDie() override;
  // Modes 4 and 5 need both textures, the others the main one.
  int IsReady() override;

  // Modes 4 and 5 with a second texture: the old second entry goes, the new
  // one is asked for.
  void SetSecondTexture(u32 id);

  UnloadCallback mpfnUnload;
  TexRomStr* mpMain = nullptr;
  TexRomStr* mpSecond = nullptr;
  u32 mnSecondTexture = 0;
  u32 mnMode = 0;
  float mRed = 1, mGreen = 1, mBlue = 1;
};

// The texture that the two-texture modes take when a script names no second
// one.
constexpr u32 kDefaultSecondTexture = 0x427D1D44;
