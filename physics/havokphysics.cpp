#include "physics/havokphysics.h"

#include <algorithm>
#include <cmath>

#include "core/snipheap.h"
#include "host/os.h"

Heap* HavokPhysics::mpHavokHeap = nullptr;
hkThreadMemory* HavokPhysics::mpHkThreadMemory = nullptr;
void* HavokPhysics::mpHkStackBuffer = nullptr;
hkpWorld* HavokPhysics::mpWorld = nullptr;
u32 HavokPhysics::mnSteps = 0;
HavokPhysics::MyGroupFilter* HavokPhysics::mpGroupFilter = nullptr;
HavokPhysics::RayHitCollector* HavokPhysics::mpRayHitCollector = nullptr;
HavokPhysics::DefaultSurfaceLookup HavokPhysics::spDefaultSurfaceLookup = nullptr;

// The alignment in bytes becomes an exponent by halving: a power of two gives
// its own exponent, anything else that of the next lower power of two.
void* HavokPhysics::hkOmbrilMalloc(int size, int align) {
  Align_t exponent = 0;
  while (align > 1) {
    align >>= 1;
    ++exponent;
  }
  if (mpHavokHeap == nullptr || size < 0) return nullptr;
  return Heap_AllocAlign(mpHavokHeap, static_cast<u32>(size), exponent);
}

void HavokPhysics::hkOmbrilFree(void* p) {
  if (p != nullptr) Heap_Free(p);
}

// The kit's errors, warnings and assertions go to the log: a kit error must
// not vanish.
void HavokPhysics::havokErrorReportFunction(const char* text, void* /*user*/) {
  OSReport("physics kit: %s\n", text != nullptr ? text : "(no text)");
}

u32 HavokPhysics::HavokHeapSize() { return Mem_TinyHeaps() ? kHavokHeapSize / 4 : kHavokHeapSize; }

void HavokPhysics::Init() {
  if (mpHavokHeap != nullptr) return;
  mpHavokHeap = Heap_NewInMem1(HavokHeapSize(), "Havok Heap", ALIGN_16);
  if (mpHavokHeap == nullptr) OSReport("HavokPhysics::Init: no physics heap; the kit takes its memory elsewhere\n");
  hkSystemMalloc = hkOmbrilMalloc;
  hkSystemFree = hkOmbrilFree;
  // Both memory objects come through the hooks, from the physics heap.
  auto* pool = new hkPoolMemory();
  mpHkThreadMemory = new hkThreadMemory(pool, 16);
  hkBaseSystem::init(pool, mpHkThreadMemory, havokErrorReportFunction, nullptr);
  pool->removeReference();
  mpHkStackBuffer = mpHkThreadMemory->allocateChunk(kStackAreaSize, HK_MEMORY_CLASS_STACK);
  mpHkThreadMemory->setStackArea(mpHkStackBuffer, kStackAreaSize);
}

void HavokPhysics::Quit() {
  if (mpHkThreadMemory == nullptr) return;
  mpHkThreadMemory->setStackArea(nullptr, 0);
  hkThreadMemory::getInstance().deallocateChunk(mpHkStackBuffer, kStackAreaSize, HK_MEMORY_CLASS_STACK);
  mpHkStackBuffer = nullptr;
  mpHkThreadMemory->removeReference();
  mpHkThreadMemory = nullptr;
  hkBaseSystem::quit();
  Heap_Delete(mpHavokHeap);
  mpHavokHeap = nullptr;
}

void HavokPhysics::Create() {
  if (mpWorld != nullptr) return;
  hkpWorldCinfo info;
  info.setBroadPhaseWorldSize(5000.0f);
  mpWorld = new hkpWorld(info, HK_KIT_VERSION);
  mnSteps = 0;
  hkpAgentRegisterUtil::registerAllAgents(mpWorld->getCollisionDispatcher());
  mpGroupFilter = new MyGroupFilter();
  InitGroupFilter();
  mpWorld->setCollisionFilter(mpGroupFilter, true, HK_UPDATE_FILTER_ON_WORLD_FULL_CHECK,
                              HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
  mpRayHitCollector = new RayHitCollector();
}

void HavokPhysics::Destroy() {
  delete mpRayHitCollector;
  mpRayHitCollector = nullptr;
  if (mpGroupFilter != nullptr) mpGroupFilter->removeReference();
  mpGroupFilter = nullptr;
  if (mpWorld != nullptr) mpWorld->removeReference();
  mpWorld = nullptr;
}

// A frame of no time (a pause, a frame scaled to zero) runs no step at all,
// so no kit callback runs in it either.
//
// A long frame of real-time play (a slow machine, a stall while something
// loads) is stepped in equal parts of at most kLongestStep: in one step of
// a tenth of a second a falling body sinks centimetres into the ground
// before the solver pushes it out again, deep enough for a ragdoll's touch
// probes to take the ground for a body pressing into a limb. A frame of a
// sixtieth or a fiftieth of a second is one step, as before.
void HavokPhysics::Update(float dt) {
  if (mpWorld == nullptr || !(dt > 0.0f)) return;
  const int parts = StepsFor(dt);
  const float part = dt / static_cast<float>(parts);
  for (int i = 0; i < parts; ++i) mpWorld->stepDeltaTime(part);
  ++mnSteps;
}

int HavokPhysics::StepsFor(float dt) {
  if (!(dt > kLongestStep)) return 1;
  // A hair over a whole number of steps (a float's rounding) is not one more.
  const float steps = std::ceil(dt / kLongestStep - 1e-3f);
  return static_cast<int>(std::clamp(steps, 1.0f, static_cast<float>(kMostStepsAFrame)));
}

// A quaternion of no length has no direction to keep: it becomes the
// identity instead of a division by zero.
hkQuaternion HavokPhysics::ToKitRotation(const Q_t& q) {
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(length > 0.0f)) return hkQuaternion::getIdentity();
  return hkQuaternion(-q.x / length, -q.y / length, -q.z / length, q.w / length);
}

Q_t HavokPhysics::FromKitRotation(const hkQuaternion& q) {
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(length > 0.0f)) return Q_t{0, 0, 0, 1};
  return Q_t{-q.x / length, -q.y / length, -q.z / length, q.w / length};
}
