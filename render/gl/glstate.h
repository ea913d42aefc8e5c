// The graphics layer's state block: one static record, `__gl`, that caches
// every setting the layer has sent to GX, so that a setter calls GX only when
// a value changes. Each file of the layer owns one group of it.
#pragma once

#include "host/gx/gx.h"
#include "host/types.h"
#include "render/gl/matrixstack.h"
#include "render/gl/texobj.h"
#include "render/gl/texturestage.h"

struct Heap;

// Frame flags.
constexpr u32 GL_FRAME_DRAWN = 0x1;
constexpr u32 GL_FRAME_FOG = 0x100;
constexpr u32 GL_FRAME_SHADOW_CASTER = 0x4000;
constexpr u32 GL_FRAME_SHADOW_PROJECTION = 0x8000;
constexpr u32 GL_FRAME_TEXGEN = 0x10000;

// Client arrays of the enabled set; positions are always used.
constexpr u8 GL_ARRAY_NORMALS = 1;
constexpr u8 GL_ARRAY_COLORS = 2;
constexpr u8 GL_ARRAY_TEXCOORDS = 4;
// "No vertex descriptor applied yet".
constexpr u8 GL_VTXDESC_NONE = 128;
// Vertices per immediate-mode batch.
constexpr u32 GL_IMMEDIATE_VERTICES = 8192;

// The four vertex streams: positions, normals, colours, texture coordinates.
enum GLStream { GL_STREAM_POS, GL_STREAM_NRM, GL_STREAM_CLR, GL_STREAM_TEX, GL_STREAM_COUNT };

struct GLState {
  // 1. Heaps.
  Heap* heap1;  // "WiiGL1"
  Heap* heap2;  // "WiiGL2"

  // 2. Alpha test.
  u8 alphaTestEnabled;
  u32 alphaFunc;
  u8 alphaRef;
  f32 fixedAlpha;  // -1.0: none
  u8 fixedAlphaByte;

  // 3. Blending and logic op.
  u8 blendEnabled;
  u32 blendType;
  u32 blendSrc;
  u32 blendDst;
  u8 tevColor2[4];  // copy of TEV colour register 2
  u32 logicOp;
  u8 logicOpEnabled;

  // 4. Polygon offset.
  f32 depthOffset;
  u8 polygonOffsetEnabled;

  // 5. Clear colour.
  u8 clearColor[4];

  // 6. Clipping.
  u32 clipMode;

  // 7. Culling.
  u8 cullEnabled;
  u32 cullMode;

  // 8. Depth.
  u8 depthWrites;
  u8 depthTestEnabled;
  u32 depthFunc;
  u8 earlyDepthTest;

  // 9. Dither.
  u8 ditherEnabled;

  // 10. Effect buffers.
  u32 effectTextureSize;
  void* effectImages[5];  // textures 1, 5, 6, 7 and 2
  u8 frameCopied;
  u32 effectTechnique;
  f32 effectStrength;
  u8 fadeColor[4];
  f32 motionBlurAmount;
  u32 motionBlurAlpha;
  u32 motionBlurHistory;

  // 11. Fog.
  u8 fogColor[4];
  u32 fogType;
  f32 fogStart, fogEnd, fogNear, fogFar;

  // 12. Lighting.
  u8 ambient[4];
  u8 lightingEnabled;
  u32 lightMask;
  f32 attnConstant, attnLinear, attnQuadratic;
  GXLightObj lights[8];

  // 13. Line width, in sixths of a pixel.
  u8 lineWidth;

  // 14. Material.
  u8 material[4];
  u8 colorMaterialEnabled;

  // 15. Matrix flags and stacks.
  u8 normalMtxDirty;
  u8 modelViewInvDirty;
  MatrixStack* modelView;
  MatrixStack* projection;
  MatrixStack* normal;
  u32 matrixMode;
  MatrixStack* current;
  u32 projectionType;  // GX_PERSPECTIVE or GX_ORTHOGRAPHIC

  // 16. Shadow-map textures.
  u32 shadowRampSize;
  void* shadowRamp;
  u32 shadowDepthSize;
  void* shadowDepth;
  u32 savedScissor[4];
  u32 savedViewport[4];

  // 17. Texturing.
  u8 texturingEnabled;
  u8 currentColorMode;  // the TEV takes the current colour, not the vertex colour
  u32 textureNameCounter;
  u32 tevColorArg;
  u32 tevAlphaArg;
  u32 tevMode;
  u32 numTevStages;
  u32 numTexGens;
  u32 activeStage;

  // 18. Matrices of the texture passes.
  Mtx scratch;
  Mtx shadowLightView;
  Mtx shadowProjectOn;
  Mtx depthRamp;
  Mtx texProduct[2];
  Mtx lightPerspective;
  Mtx modelViewInvXpose;

  // 19. Texture stages.
  TextureStage_t stages[3];

  // 20. The bound texture object.
  TextureObject_t* boundTexture;

  // 21. Colour-mask palette: TEV konst colours K0 and K1.
  u8 colorMaskPalette[8];

  // 22. Scissor (top-left origin).
  u8 scissorEnabled;
  u32 scissorBox[4];

  // 23. Viewport (top-left origin) and the part of the depth buffer it maps
  // depths onto (glDepthRange).
  u32 viewport[4];
  f32 depthRange[2];

  // 24. Current vertex attributes.
  u8 currentColor[4];
  f32 currentNormal[3];
  f32 currentTexCoord[3][2];

  // 25. Immediate mode and vertex arrays.
  u8 clientArrays;    // GL_ARRAY_* bits
  u8 lastVertexDesc;  // GL_VTXDESC_NONE: none applied yet
  void* buffers[2][GL_STREAM_COUNT];
  void* batch[GL_STREAM_COUNT];
  void* base[GL_STREAM_COUNT];
  u16 currentSet;
  u16 vertexCount;
  u32 primitive;
  const void* clientPointers[GL_STREAM_COUNT];
  u8 elementSize[GL_STREAM_COUNT];
  u8 cacheStore;

  // 26. Video.
  u8 blackCountdown;
  u32 blackFramesLeft;
  GXRenderModeObj* renderMode;
  u32 pixelFormat;
  u32 depthFormat;
  void* xfbDrawn;
  void* xfbDisplayed;
  void* xfbA;
  void* xfbB;
  u32 efbPixelCount;
  u8 colorWrites;
  u8 alphaWrites;
  GXFifoObj* fifo;
  void* fifoMemory;

  // 27. Frame flags (GL_FRAME_*).
  u32 frameFlags;
};

extern GLState __gl;

// The block as a static initialiser leaves it at program start: saved and
// current scissor and viewport boxes (0, 0, 640, 480), each texture stage in
// TEV mode 4. Tests start from it.
void wiigl_ResetStateBlock();

// The embedded frame buffer's width and height of the render mode.
u32 wiigl_FbWidth();
u32 wiigl_EfbHeight();
