// Texture stages: three, each with a texture object, a texture-matrix stack
// and a TEV mode, turned into GX texture-coordinate generators and TEV stages
// when a draw begins. Stage s owns maps 2s and 2s + 1, coordinate s and TEV
// stages 4s to 4s + 3.
#pragma once

#include "host/types.h"

struct MatrixStack;
struct TextureObject_t;

// TEV modes of glTexEnvi.
constexpr u32 GL_TEV_MODULATE = 0;
constexpr u32 GL_TEV_DECAL = 1;
constexpr u32 GL_TEV_BLEND = 2;
constexpr u32 GL_TEV_REPLACE = 3;
constexpr u32 GL_TEV_PASS_COLOR = 4;
constexpr u32 GL_TEV_YUV = 16;
constexpr u32 GL_TEV_SHADOW_CASTER = 17;
constexpr u32 GL_TEV_SHADOW_PROJECTION = 18;
constexpr u32 GL_TEV_INTENSITY_ALPHA = 19;

// Stage flags.
constexpr u8 GL_STAGE_CHANGED = 1;
constexpr u8 GL_STAGE_TEXTURING = 2;
constexpr u8 GL_STAGE_SHADOW_CASTER = 8;
constexpr u8 GL_STAGE_SHADOW_PROJECTION = 16;

// Swap-table setups last sent.
constexpr u32 GL_SWAP_NONE = 0;
constexpr u32 GL_SWAP_PALETTE = 1;
constexpr u32 GL_SWAP_DEFAULT = 2;
constexpr u32 GL_SWAP_SHADOW = 3;
constexpr u32 GL_SWAP_YUV = 4;  // sent for movie frames; recorded as none

struct TextureStage_t {
  TextureObject_t* texture;
  MatrixStack* matrices;
  u32 tevMode;
  u32 swapSetup;
  u8 numTevStages;
  u8 numTexGens;
  u8 flags;

  static void Init(u32 stage);
};

void glActiveTexture(u32 stage);
void glClientActiveTexture(u32 stage);
void glTexEnvi(u32 target, u32 pname, u32 mode);
void glTexGenfv(u32 coord, u32 pname, const f32* plane);

void _glTexEnv_Set(u32 stage, u32 mode);
void _glTexturing_Enable();
void _glTexturing_Disable();
u8 _glTexturing_IsEnabled();
void _glTexGen_Enable();
void _glTexGen_Disable();
void _glTexStageMgr_ApplyCurrentColor(u32 stage);
void _glTexStageMgr_ApplyVertexColor(u32 stage);
void _glTexStageMgr_FlushTevState(u32 stage);
void _glTexStageMgr_FlushColorMask();
// Sends a swap-table setup (GL_SWAP_*) and the swap modes of the stage's TEV
// stages, and records it as the stage's last.
void _glTexStageMgr_FlushSwapTables(u32 stage, u32 setup);
void _glTexturing_Init();
void TevMode_Flush(u32 stage, u32 tevStage, u32 mode);
