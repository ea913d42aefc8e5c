#include "character/vu1skinmesh.h"

#include "character/skin_4.h"
#include "host/os.h"
#include "render/core/mesh3d.h"
#include "render/gl/gl.h"

namespace {

// Material faces of the graphics layer: 1 front, 2 back, 3 both.
constexpr u32 kFaceFront = GL_FRONT;
constexpr u32 kFaceBack = 2;
constexpr u32 kFaceBoth = 3;

}  // namespace

SkinMesh::SkinMesh() {
  for (auto& bank : maBank) {
    for (Mtx_t& m : bank) {
      m = Mtx_t{};
      for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    }
  }
}

SkinMesh::~SkinMesh() = default;

void SkinMesh::SetBoneMatrix(unsigned int count, const Mtx_t* bones, Skin4* skin, GXVec3* positions, Mesh3d* mesh) {
  // Until a first mesh has been drawn nothing is skinned, as without a mesh.
  if (mesh != nullptr && mpMesh != nullptr) mpMesh = mesh;
  SetBoneMatrix(count, bones, skin, positions);
}

void SkinMesh::SetBoneMatrix(unsigned int count, const Mtx_t* bones, Skin4* skin, GXVec3* positions) {
  mpSkin = skin;
  mnBones = count < kMaxBones ? count : kMaxBones;
  mpPositions = positions;
  if (mpMesh != nullptr && skin != nullptr && positions != nullptr) {
    // The skin was checked against the mesh its owner made it for; a mesh of
    // fewer vertices drawn since would have its normals written past their end.
    const u32 vertices = Skin4Rom_NumVertices(skin->rom.get());
    if (vertices <= Mesh3d_NumElements(mpMesh)) {
      Skin4_Xform(skin, mnBones, bones, positions, Mesh3d_Nrm(mpMesh));
    } else if (!mbWarnedSize) {
      OSReport("SkinMesh: a skin of %u vertices does not fit a mesh of %u; it is not skinned\n", vertices,
               Mesh3d_NumElements(mpMesh));
      mbWarnedSize = 1;
    }
  }
  mnPrevBank = mnBank;
  mnBank ^= 1;
}

void SkinMesh::Render(Mesh3d* mesh, f32 alpha, unsigned int unused) {
  mpMesh = mesh;
  f32 back = 0.0f, front = 0.0f;
  glGetMaterialfv(kFaceBack, GL_SHININESS, &back);
  glGetMaterialfv(kFaceFront, GL_SHININESS, &front);
  glMaterialf(kFaceBoth, GL_SHININESS, 0.0f);
  Mesh3d_RenderAlpha_v(mesh, mpPositions, alpha, unused);
  glMaterialf(kFaceBack, GL_SHININESS, back);
  glMaterialf(kFaceFront, GL_SHININESS, front);
}
