// Heat distortion: the frame copy drawn through an indirect stage that shifts
// each texel by the heat texture, 256 rows of a wave, scrolled diagonally a
// little at every set-up so that the air seems to shimmer.
#include <cmath>
#include <vector>

#include "core/snipheap.h"
#include "host/gx/gx.h"
#include "host/gx/texcodec.h"
#include "host/os.h"
#include "render/gl/blur.h"
#include "render/gl/effectbuffer.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/gl/texobj.h"

void* pIndirectData = nullptr;
GXTexObj* pIndirectTexObj = nullptr;
f32 texOffset = 0.0f;
// Swing of the wave: WaveIntensity returns 16 up to 16 + waveSize, here 42. Above 239 the crests
// would no longer fit a byte.
int waveSize = 26;

namespace {

constexpr u32 kHeatBytes = HEAT_TEXTURE_SIZE * HEAT_TEXTURE_SIZE * 2;
constexpr f32 kScrollStep = 0.001f;
constexpr u8 kCornerAlpha = 32;
// Offsets of the indirect matrix: the waves move the picture diagonally.
constexpr f32 kHeatMatrix[2][3] = {{-1.0f, 0.0f, 0.999f}, {0.0f, -1.0f, 0.999f}};
// Power of two applied to the whole indirect matrix: 2^-4, so an entry of -1.0 counts as -1/16.
constexpr s8 kHeatScaleExp = -4;

// A row's intensity: a sine over the rows, sharpened towards its crests.
u8 WaveIntensity(u32 row) {
  // Row 0 gives r = 1, s = sin(0.54) = 0.515, f = 1 - 0.485 * 0.485 = 0.764 and 0.764 * 26 + 16,
  // cut to 35. Row 7 gives r = 8, s = -0.926, f = 0.006 and 16.
  const u32 r = (row + 1) % 256;
  const f32 s = std::sin(static_cast<f32>(r) / 1.85f);
  const f32 f = s > 0.0f ? 1.0f - (1.0f - s) * (1.0f - s) : (1.0f + s) * (1.0f + s);
  return static_cast<u8>(f * static_cast<f32>(waveSize) + 16.0f);
}

}  // namespace

// Allocates its two blocks once and reuses them, but rewrites the texels on each call, which is
// how a changed waveSize takes effect. __gl.heap2 must be set up before.
void CreateHeatIndirectTexture() {
  if (pIndirectData == nullptr) pIndirectData = Heap_AllocAlign(__gl.heap2, kHeatBytes, ALIGN_32);
  if (pIndirectTexObj == nullptr)
    pIndirectTexObj = static_cast<GXTexObj*>(Heap_AllocAlign(__gl.heap2, sizeof(GXTexObj), ALIGN_32));
  if (pIndirectData == nullptr || pIndirectTexObj == nullptr)
    OSPanic(__FILE__, __LINE__, "no memory in WiiGL2 for the heat texture");
  std::vector<u8> rgba(static_cast<size_t>(HEAT_TEXTURE_SIZE) * HEAT_TEXTURE_SIZE * 4);
  for (u32 v = 0; v < HEAT_TEXTURE_SIZE; ++v) {
    const u8 i = WaveIntensity(v);
    for (u32 u = 0; u < HEAT_TEXTURE_SIZE; ++u) {
      u8* t = &rgba[(static_cast<size_t>(v) * HEAT_TEXTURE_SIZE + u) * 4];
      // The whole row gets one intensity, so only the vertical part of the scroll changes what the
      // indirect stage reads.
      t[0] = t[1] = t[2] = i;
      t[3] = 0;
    }
  }
  gx::EncodeTexture(rgba.data(), HEAT_TEXTURE_SIZE, HEAT_TEXTURE_SIZE, GX_TF_IA8, pIndirectData);
  DCInvalidateRange(pIndirectData, kHeatBytes);
  GXInitTexObj(pIndirectTexObj, pIndirectData, HEAT_TEXTURE_SIZE, HEAT_TEXTURE_SIZE, GX_TF_IA8, GX_REPEAT, GX_REPEAT, 0);
  GXInitTexObjLOD(pIndirectTexObj, GX_NEAR, GX_NEAR, 0, 0, 0, 0, 0, 0);
  texOffset = 0.0f;
}

// Comes before glEffectRenderHeatQuadEXT, with wglResetIndirectTexturing after it. A second set-up
// without a reset between them would overwrite the vertex descriptor saved in attr_list with the
// direct one chosen below.
void wglSetupIndirectTexturing() {
  GXSetNumIndStages(1);
  GXSetNumTevStages(1);
  GXSetNumTexGens(2);
  GXSetNumChans(1);
  GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  if (pEffectTextureObject != nullptr) GXLoadTexObj(&pEffectTextureObject->gxObj, GX_TEXMAP0);
  if (pIndirectTexObj != nullptr) GXLoadTexObj(pIndirectTexObj, GX_TEXMAP0 + 1);
  GXSetIndTexMtx(GX_ITM_0, kHeatMatrix, kHeatScaleExp);
  GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0 + 1, GX_TEXMAP0 + 1);
  GXSetTevIndirect(0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, 0, 0, GX_ITBA_OFF);
  texOffset += kScrollStep;
  // The heat texture repeats at whole numbers, so stepping from 1 back to -1 lands on the same
  // place in the pattern and shows no jump.
  if (texOffset > 1.0f) texOffset = -1.0f;
  const f32 scroll[3][4] = {{1, 0, 0, texOffset}, {0, 1, 0, texOffset}, {0, 0, 1, 0}};
  GXLoadTexMtxImm(scroll, GX_TEXMTX1, GX_MTX2x4);
  // Coordinate 0 reads the frame copy as the quad gives it.
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetTexCoordGen2(GX_TEXCOORD0 + 1, GX_TG_MTX2x4, GX_TG_TEX0 + 1, GX_TEXMTX1, 0, GX_PTIDENTITY);
  // The descriptor has to be saved before the clear, because the reset restores it from attr_list.
  GXGetVtxDescv(static_cast<GXVtxDescList*>(attr_list));
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
  // With the first three inputs zero, the stage passes its last input through: colour from the
  // shifted frame copy, alpha from the vertices.
  GXSetTevColorIn(0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  GXSetTevAlphaIn(0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  GXSetTevColorOp(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevSwapMode(0, 0, 0);
}

// Draws a quad that shows the frame copy exactly where the quad lies on screen, by projecting its
// corners and using the results as texture coordinates. corners holds four xyz points in order
// round the quad, so that 0 and 2 are opposite. The second argument is ignored.
void glEffectRenderHeatQuadEXT(const f32* corners, f32) {
  _glMatrix_UpdateProjection();
  _glMatrix_UpdateModelViewMtx();
  // The projection as GX holds it, whatever the layer's matrix layout and
  // kind (orthographic or perspective).
  f32 projection[7];
  GXGetProjectionv(projection);
  const f32 width = static_cast<f32>(wiigl_FbWidth()), height = static_cast<f32>(wiigl_EfbHeight());
  const f32 viewport[6] = {0, 0, width, height, 0, 1};
  const auto* modelView = reinterpret_cast<const f32(*)[4]>(__gl.modelView->Top());
  f32 uv[4][2];
  for (int i = 0; i < 4; ++i) {
    const f32* c = corners + 3 * i;
    f32 sx, sy, sz;
    GXProject(c[0], c[1], c[2], modelView, projection, viewport, &sx, &sy, &sz);
    // A corner landing at (320, 240) in a 640 x 480 frame gets (0.5, 0.5).
    uv[i][0] = sx / width;
    uv[i][1] = sy / height;
  }
  const f32 centre[3] = {(corners[0] + corners[6]) / 2, (corners[1] + corners[7]) / 2, (corners[2] + corners[8]) / 2};
  const f32 centreUV[2] = {(uv[0][0] + uv[2][0]) / 2, (uv[0][1] + uv[2][1]) / 2};
  auto vertex = [&](const f32* p, const f32* st, u8 alpha) {
    GXPosition3f32(p[0], p[1], p[2]);
    GXColor4u8(255, 255, 255, alpha);
    GXTexCoord2f32(st[0], st[1]);
    // Sent twice because the descriptor asks for two coordinates per vertex: the first reads the
    // frame copy, the second, after the scroll, the heat texture.
    GXTexCoord2f32(st[0], st[1]);
  };
  auto corner = [&](int i) { vertex(corners + 3 * i, uv[i], kCornerAlpha); };
  // Two strips around the centre: c2, C, c1, c0 and c0, C, c3, c2.
  GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT3, 4);
  corner(2);
  // Full alpha here against 32 at the corners makes the vertex alpha fall off from the middle
  // outwards.
  vertex(centre, centreUV, 255);
  corner(1);
  corner(0);
  GXEnd();
  GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT3, 4);
  corner(0);
  vertex(centre, centreUV, 255);
  corner(3);
  corner(2);
  GXEnd();
}

// Takes stage 0 off the indirect stage, returns coordinate 1 to the identity matrix and restores
// the descriptor that wglSetupIndirectTexturing saved. The attribute formats of GX_VTXFMT3 stay as
// the set-up left them.
void wglResetIndirectTexturing() {
  GXSetNumTexGens(0);
  GXSetNumChans(1);
  GXSetNumIndStages(0);
  GXSetTevDirect(0);
  GXSetTexCoordGen2(GX_TEXCOORD0 + 1, GX_TG_MTX2x4, GX_TG_TEX0 + 1, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetVtxDescv(static_cast<const GXVtxDescList*>(attr_list));
  GXSetTevSwapMode(0, 0, 1);
}
