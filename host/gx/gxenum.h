// Numbers of the graphics processor's calls. Those the drawing layer passes
// through from its callers (primitives, compare functions, blend factors,
// cull modes, fog types, texture formats, filters, wrap modes, TEV arguments
// and presets) are the processor's own; the rest are this layer's choice.
#pragma once

#include "host/types.h"

// Primitives.
constexpr u32 GX_QUADS = 0x80;
constexpr u32 GX_TRIANGLES = 0x90;
constexpr u32 GX_TRIANGLESTRIP = 0x98;
constexpr u32 GX_TRIANGLEFAN = 0xA0;
constexpr u32 GX_LINES = 0xA8;
constexpr u32 GX_LINESTRIP = 0xB0;
constexpr u32 GX_POINTS = 0xB8;

// Vertex formats.
constexpr u32 GX_VTXFMT0 = 0;
constexpr u32 GX_VTXFMT1 = 1;
constexpr u32 GX_VTXFMT3 = 3;
constexpr u32 GX_MAX_VTXFMT = 8;

// Vertex attributes, in the order a vertex gives them.
constexpr u32 GX_VA_POS = 0;
constexpr u32 GX_VA_NRM = 1;
constexpr u32 GX_VA_CLR0 = 2;
constexpr u32 GX_VA_CLR1 = 3;
constexpr u32 GX_VA_TEX0 = 4;  // GX_VA_TEX0 + n for coordinate n
constexpr u32 GX_VA_TEX1 = 5;
constexpr u32 GX_VA_MAX = 12;

// How an attribute arrives.
constexpr u32 GX_NONE = 0;
constexpr u32 GX_DIRECT = 1;
constexpr u32 GX_INDEX8 = 2;
constexpr u32 GX_INDEX16 = 3;

// Component counts.
constexpr u32 GX_POS_XY = 0;
constexpr u32 GX_POS_XYZ = 1;
constexpr u32 GX_NRM_XYZ = 0;
constexpr u32 GX_CLR_RGB = 0;
constexpr u32 GX_CLR_RGBA = 1;
constexpr u32 GX_TEX_S = 0;
constexpr u32 GX_TEX_ST = 1;

// Component types; colours have their own.
constexpr u32 GX_U8 = 0;
constexpr u32 GX_S8 = 1;
constexpr u32 GX_U16 = 2;
constexpr u32 GX_S16 = 3;
constexpr u32 GX_F32 = 4;
constexpr u32 GX_RGB8 = 1;
constexpr u32 GX_RGBX8 = 2;
constexpr u32 GX_RGBA8 = 5;

// Matrix slots.
constexpr u32 GX_PNMTX0 = 0;
constexpr u32 GX_TEXMTX0 = 30;  // GX_TEXMTX0 + 3n for texture matrix n
constexpr u32 GX_TEXMTX1 = 33;
constexpr u32 GX_TEXMTX4 = 42;
constexpr u32 GX_TEXMTX5 = 45;
constexpr u32 GX_TEXMTX9 = 57;
constexpr u32 GX_IDENTITY = 60;
constexpr u32 GX_PTIDENTITY = 125;
constexpr u32 GX_MTX3x4 = 0;
constexpr u32 GX_MTX2x4 = 1;
constexpr u32 GX_PERSPECTIVE = 0;
constexpr u32 GX_ORTHOGRAPHIC = 1;
constexpr u32 GX_CLIP_ENABLE = 0;
constexpr u32 GX_CLIP_DISABLE = 1;

// Texture coordinates, maps, channels.
constexpr u32 GX_TEXCOORD0 = 0;
constexpr u32 GX_MAX_TEXCOORD = 8;
constexpr u32 GX_TEXCOORD_NULL = 0xFF;
constexpr u32 GX_TEXMAP0 = 0;
constexpr u32 GX_MAX_TEXMAP = 8;
constexpr u32 GX_TEXMAP_NULL = 0xFF;
constexpr u32 GX_COLOR0 = 0;
constexpr u32 GX_COLOR1 = 1;
constexpr u32 GX_ALPHA0 = 2;
constexpr u32 GX_ALPHA1 = 3;
constexpr u32 GX_COLOR0A0 = 4;
constexpr u32 GX_COLOR1A1 = 5;
constexpr u32 GX_COLOR_ZERO = 6;
constexpr u32 GX_COLOR_NULL = 0xFF;

// Texture-coordinate generation: sources.
constexpr u32 GX_TG_POS = 0;
constexpr u32 GX_TG_NRM = 1;
constexpr u32 GX_TG_TEX0 = 4;  // GX_TG_TEX0 + n for coordinate n
constexpr u32 GX_TG_MTX3x4 = 0;
constexpr u32 GX_TG_MTX2x4 = 1;

// Texture formats (copy format 17 is the 8-bit depth copy).
constexpr u32 GX_TF_I4 = 0;
constexpr u32 GX_TF_I8 = 1;
constexpr u32 GX_TF_IA4 = 2;
constexpr u32 GX_TF_IA8 = 3;
constexpr u32 GX_TF_RGB565 = 4;
constexpr u32 GX_TF_RGB5A3 = 5;
constexpr u32 GX_TF_RGBA8 = 6;
constexpr u32 GX_TF_C4 = 8;
constexpr u32 GX_TF_C8 = 9;
constexpr u32 GX_TF_C14X2 = 10;
constexpr u32 GX_TF_CMPR = 14;
constexpr u32 GX_TF_Z8 = 17;
constexpr u32 GX_TL_IA8 = 0;
constexpr u32 GX_TL_RGB565 = 1;
constexpr u32 GX_TL_RGB5A3 = 2;
constexpr u32 GX_CLAMP = 0;
constexpr u32 GX_REPEAT = 1;
constexpr u32 GX_MIRROR = 2;
constexpr u32 GX_NEAR = 0;
constexpr u32 GX_LINEAR = 1;
constexpr u32 GX_NEAR_MIP_NEAR = 2;
constexpr u32 GX_LIN_MIP_NEAR = 3;
constexpr u32 GX_NEAR_MIP_LIN = 4;
constexpr u32 GX_LIN_MIP_LIN = 5;
constexpr u8 kNoTlut = 0xFF;
constexpr u32 GX_MAX_TLUT = 16;

// TEV: presets of GXSetTevOp.
constexpr u32 GX_MODULATE = 0;
constexpr u32 GX_DECAL = 1;
constexpr u32 GX_BLEND = 2;
constexpr u32 GX_REPLACE = 3;
constexpr u32 GX_PASSCLR = 4;

// TEV colour arguments.
constexpr u32 GX_CC_CPREV = 0;
constexpr u32 GX_CC_APREV = 1;
constexpr u32 GX_CC_C0 = 2;
constexpr u32 GX_CC_A0 = 3;
constexpr u32 GX_CC_C1 = 4;
constexpr u32 GX_CC_A1 = 5;
constexpr u32 GX_CC_C2 = 6;
constexpr u32 GX_CC_A2 = 7;
constexpr u32 GX_CC_TEXC = 8;
constexpr u32 GX_CC_TEXA = 9;
constexpr u32 GX_CC_RASC = 10;
constexpr u32 GX_CC_RASA = 11;
constexpr u32 GX_CC_ONE = 12;
constexpr u32 GX_CC_HALF = 13;
constexpr u32 GX_CC_KONST = 14;
constexpr u32 GX_CC_ZERO = 15;

// TEV alpha arguments.
constexpr u32 GX_CA_APREV = 0;
constexpr u32 GX_CA_A0 = 1;
constexpr u32 GX_CA_A1 = 2;
constexpr u32 GX_CA_A2 = 3;
constexpr u32 GX_CA_TEXA = 4;
constexpr u32 GX_CA_RASA = 5;
constexpr u32 GX_CA_KONST = 6;
constexpr u32 GX_CA_ZERO = 7;

// TEV operations, bias, scale, registers.
constexpr u32 GX_TEV_ADD = 0;
constexpr u32 GX_TEV_SUB = 1;
constexpr u32 GX_TEV_COMP_R8_GT = 8;
constexpr u32 GX_TEV_COMP_R8_EQ = 9;
constexpr u32 GX_TEV_COMP_GR16_GT = 10;
constexpr u32 GX_TEV_COMP_GR16_EQ = 11;
constexpr u32 GX_TEV_COMP_BGR24_GT = 12;
constexpr u32 GX_TEV_COMP_BGR24_EQ = 13;
constexpr u32 GX_TEV_COMP_RGB8_GT = 14;
constexpr u32 GX_TEV_COMP_RGB8_EQ = 15;
constexpr u32 GX_TEV_COMP_A8_GT = 14;  // the alpha form of RGB8
constexpr u32 GX_TEV_COMP_A8_EQ = 15;
constexpr u32 GX_TB_ZERO = 0;
constexpr u32 GX_TB_ADDHALF = 1;
constexpr u32 GX_TB_SUBHALF = 2;
constexpr u32 GX_CS_SCALE_1 = 0;
constexpr u32 GX_CS_SCALE_2 = 1;
constexpr u32 GX_CS_SCALE_4 = 2;
constexpr u32 GX_CS_DIVIDE_2 = 3;
constexpr u32 GX_TEVPREV = 0;
constexpr u32 GX_TEVREG0 = 1;
constexpr u32 GX_TEVREG1 = 2;
constexpr u32 GX_TEVREG2 = 3;
constexpr u32 GX_KCOLOR0 = 0;
constexpr u32 GX_KCOLOR1 = 1;
constexpr u32 GX_KCOLOR2 = 2;
constexpr u32 GX_KCOLOR3 = 3;
constexpr u32 GX_MAX_TEVSTAGE = 16;

// Constant selections: 0-7 the fractions 8/8 down to 1/8; 12-15 the konst
// colours; 16 + 4c + k channel c (r, g, b, a) of konst colour k.
constexpr u32 GX_TEV_KCSEL_1 = 0;
constexpr u32 GX_TEV_KCSEL_K0 = 12;
constexpr u32 GX_TEV_KCSEL_K1 = 13;
constexpr u32 GX_TEV_KCSEL_K2 = 14;
constexpr u32 GX_TEV_KCSEL_K3 = 15;
constexpr u32 GX_TEV_KCSEL_K0_R = 16;
constexpr u32 GX_TEV_KCSEL_K0_A = 28;
constexpr u32 GX_TEV_KASEL_1 = 0;
constexpr u32 GX_TEV_KASEL_K0_R = 16;
constexpr u32 GX_TEV_KASEL_K0_A = 28;
constexpr u32 GX_TEV_KASEL_K1_A = 29;
constexpr u32 GX_TEV_KASEL_K2_A = 30;

// Swap tables and channels.
constexpr u32 GX_TEV_SWAP0 = 0;
constexpr u32 GX_TEV_SWAP1 = 1;
constexpr u32 GX_TEV_SWAP2 = 2;
constexpr u32 GX_TEV_SWAP3 = 3;
constexpr u32 GX_CH_RED = 0;
constexpr u32 GX_CH_GREEN = 1;
constexpr u32 GX_CH_BLUE = 2;
constexpr u32 GX_CH_ALPHA = 3;

// Lighting.
constexpr u32 GX_SRC_REG = 0;
constexpr u32 GX_SRC_VTX = 1;
constexpr u32 GX_DF_NONE = 0;
constexpr u32 GX_DF_SIGN = 1;
constexpr u32 GX_DF_CLAMP = 2;
constexpr u32 GX_AF_SPEC = 0;
constexpr u32 GX_AF_SPOT = 1;
constexpr u32 GX_AF_NONE = 2;
constexpr u32 GX_LIGHT_NULL = 0;
constexpr u32 GX_MAX_LIGHT = 8;

// Compare functions, alpha-compare combination.
constexpr u32 GX_NEVER = 0;
constexpr u32 GX_LESS = 1;
constexpr u32 GX_EQUAL = 2;
constexpr u32 GX_LEQUAL = 3;
constexpr u32 GX_GREATER = 4;
constexpr u32 GX_NEQUAL = 5;
constexpr u32 GX_GEQUAL = 6;
constexpr u32 GX_ALWAYS = 7;
constexpr u32 GX_AOP_AND = 0;
constexpr u32 GX_AOP_OR = 1;
constexpr u32 GX_AOP_XOR = 2;
constexpr u32 GX_AOP_XNOR = 3;

// Blending.
constexpr u32 GX_BM_NONE = 0;
constexpr u32 GX_BM_BLEND = 1;
constexpr u32 GX_BM_LOGIC = 2;
constexpr u32 GX_BM_SUBTRACT = 3;
constexpr u32 GX_BL_ZERO = 0;
constexpr u32 GX_BL_ONE = 1;
constexpr u32 GX_BL_SRCCLR = 2;  // the destination colour as a source factor
constexpr u32 GX_BL_INVSRCCLR = 3;
constexpr u32 GX_BL_SRCALPHA = 4;
constexpr u32 GX_BL_INVSRCALPHA = 5;
constexpr u32 GX_BL_DSTALPHA = 6;
constexpr u32 GX_BL_INVDSTALPHA = 7;
constexpr u32 GX_LO_CLEAR = 0;
constexpr u32 GX_LO_COPY = 3;
constexpr u32 GX_LO_NOOP = 5;
constexpr u32 GX_LO_SET = 15;

// Culling.
constexpr u32 GX_CULL_NONE = 0;
constexpr u32 GX_CULL_FRONT = 1;
constexpr u32 GX_CULL_BACK = 2;
constexpr u32 GX_CULL_ALL = 3;

// Fog: 2-7 from perspective depth, 10-15 from orthographic depth.
constexpr u32 GX_FOG_NONE = 0;
constexpr u32 GX_FOG_PERSP_LIN = 2;
constexpr u32 GX_FOG_PERSP_EXP = 4;
constexpr u32 GX_FOG_PERSP_EXP2 = 5;
constexpr u32 GX_FOG_PERSP_REVEXP = 6;
constexpr u32 GX_FOG_PERSP_REVEXP2 = 7;
constexpr u32 GX_FOG_ORTHO_LIN = 10;

// Display-copy gamma.
constexpr u32 GX_GM_1_0 = 0;

// Pixel formats of the embedded frame buffer.
constexpr u32 GX_PF_RGB8_Z24 = 0;
constexpr u32 GX_PF_RGB565_Z16 = 2;
constexpr u32 GX_ZC_LINEAR = 0;

// GXSetMisc.
constexpr u32 GX_MT_XF_FLUSH = 1;

// Indirect texturing: stages, formats, biases, matrices, wraps.
constexpr u32 GX_INDTEXSTAGE0 = 0;
constexpr u32 GX_MAX_INDTEXSTAGE = 4;
constexpr u32 GX_ITF_8 = 0;
constexpr u32 GX_ITB_NONE = 0;
constexpr u32 GX_ITB_STU = 7;  // bits: 1 s, 2 t, 4 u
constexpr u32 GX_ITM_OFF = 0;
constexpr u32 GX_ITM_0 = 1;    // GX_ITM_0 + n for matrix n (0 to 2)
constexpr u32 GX_MAX_INDTEXMTX = 3;
constexpr u32 GX_ITW_OFF = 0;
constexpr u32 GX_ITBA_OFF = 0;
constexpr u32 GX_ITS_1 = 0;

// The end of a vertex descriptor list.
constexpr u32 GX_VA_NULL = 0xFF;
