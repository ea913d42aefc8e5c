// A collision record as a city's stream file or a dataset hands it over:
// checked, and when it passes, built into a shape as the physics layer builds
// it (every hull's vertices and planes, every soup's vertices and triangles),
// put into a world as a fixed body, stepped, and struck by rays along each
// axis through its centre of mass. The record lies in a buffer of exactly
// its size, so a read past it is reported.
//
// Input: the record.
#include <cstdint>
#include <vector>

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"
#include "physics/havokphysics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  if (size > 0x100000) return 0;
  // Records are read in place from word-aligned memory; a heap block is.
  const std::vector<u8> record(data, data + size);
  HavokPhysics::Init();
  HavokPhysics::Create();
  hkVector4 centre(0, 0, 0, 0);
  hkMatrix3 inertia;
  inertia.setIdentity();
  hkpShape* shape = HavokPhysics::CreateShapeFromStream(record.data(), static_cast<u32>(size), &centre, &inertia,
                                                        0x1C5u, "the fuzz input");
  if (shape != nullptr) {
    constexpr unsigned kStatic = 1;   // layer_static
    constexpr unsigned kDynamic = 5;  // layer_dynamic
    const V_t at{0, 0, 0};
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(shape, &at, nullptr, kStatic, hkpMotion::MOTION_FIXED, 1.0f,
                                                       0.5f, 0.0f, 0.0f, 0.05f, nullptr, nullptr);
    shape->removeReference();
    HavokPhysics::GetWorld()->addEntity(body);
    body->removeReference();
    HavokPhysics::Update(1.0f / 60.0f);
    const V_t middle = HavokPhysics::FromKitVector(centre);
    for (int axis = 0; axis < 3; ++axis) {
      V_t from = middle;
      V_t to = middle;
      (&from.x)[axis] += 1000.0f;
      (&to.x)[axis] -= 1000.0f;
      float fraction = 0;
      V_t normal;
      HavokPhysics::DoRayCast(&from, &to, kDynamic, &fraction, &normal, nullptr);
    }
  }
  HavokPhysics::Destroy();
  HavokPhysics::Quit();
  return 0;
}
