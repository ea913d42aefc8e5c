// The game's single physics world: its heap, the kit's memory system, the
// collision filter of layers and groups, shapes from collision records, rigid
// bodies, queries, and the properties that lead from kit objects back to the
// game's objects. Every physics user reaches the world through here.
//
// The kit and the engine turn rotations in opposite senses: every quaternion
// handed to or taken from the kit is normalised and has x, y and z negated
// (ToKitRotation, FromKitRotation).
#pragma once

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/physics/world.h"
#include "host/types.h"

class PhysicalBaseComponent;
class SurfacePropertiesComponent;

class HavokPhysics {
 public:
  // The collision filter: a filter word is group << 16 | layer. Objects of
  // the same non-zero group never interact; otherwise the symmetric matrix of
  // 64 layers decides.
  class MyGroupFilter : public hkpCollisionFilter {
   public:
    MyGroupFilter();
    bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const override {
      return IsCollisionEnabled(a.getCollisionFilterInfo(), b.getCollisionFilterInfo());
    }
    bool isCollisionEnabled(const hkpWorldRayCastInput& ray, const hkpCollidable& collidable) const override {
      return IsCollisionEnabled(ray.m_filterInfo, collidable.getCollisionFilterInfo());
    }
    bool IsCollisionEnabled(u32 a, u32 b) const {
      if ((a ^ b) < 0x10000 && a > 0xFFFF) return false;
      return (mLayerMasks[a & 63] >> (b & 63)) & 1;
    }

    u32 mNextGroup;        // the last group handed out
    u64 mLayerMasks[64];   // bit j of mask i: layers i and j interact
  };

  // One hit of DoRayCastList.
  struct RayCastHitObject {
    hkpRigidBody* body;
    f32 fraction;
    V_t normal;
  };

  // Keeps the nearest hits of a ray in the caller's array. Once the array is
  // full the early-out fraction is the farthest kept hit, so the kit only
  // reports nearer ones, and a nearer hit replaces the farthest.
  class RayHitCollector : public hkpRayHitCollector, public HeapAllocated {
   public:
    void Prepare(RayCastHitObject* hits, int capacity, const V_t* from, const V_t* to);
    void addRayHit(const hkpCdBody& cdBody, const hkpShapeRayCastCollectorOutput& hitInfo) override;
    // Orders hits by fraction, nearest first.
    static int SortCB(const void* a, const void* b);

    s32 mnHits = 0;
    s32 mnMaxHits = 0;
    RayCastHitObject* mpHits = nullptr;
    V_t mvFrom{};
    V_t mvTo{};
  };

  // Counts the collidables that a phantom overlaps.
  class PhantomListener : public hkpPhantomOverlapListener, public HeapAllocated {
   public:
    void collidableAddedCallback(const hkpCollidableAddedEvent& event) override {
      if (Counts(event.m_collidable)) ++mnCount;
    }
    void collidableRemovedCallback(const hkpCollidableRemovedEvent& event) override {
      if (Counts(event.m_collidable)) --mnCount;
    }
    bool Ignored(const hkpCollidable* collidable) const {
      return (mpIgnore != nullptr && hkpGetRigidBody(collidable) == mpIgnore) ||
             (mpIgnorePhantom != nullptr && hkpGetPhantom(collidable) == mpIgnorePhantom);
    }
    // The broadphase names every object whose broadphase box meets the test
    // box. A moving shape phantom (a person's) keeps its box grown past its
    // shape, by its casts' paths and a slack, so it is judged by the box its
    // shape takes up where it stands: a person half a metre beside the test
    // box is not in it.
    bool Counts(const hkpCollidable* collidable) const {
      if (Ignored(collidable)) return false;
      const hkpPhantom* phantom = hkpGetPhantom(collidable);
      if (phantom == nullptr) return true;
      hkAabb own;
      phantom->calcAabb(own);
      for (int k = 0; k < 3; ++k) {
        if (own.m_max(k) < mBox.m_min(k) || mBox.m_max(k) < own.m_min(k)) return false;
      }
      return true;
    }

    s32 mnCount = 0;
    const hkpRigidBody* mpIgnore = nullptr;
    const hkpPhantom* mpIgnorePhantom = nullptr;
    hkAabb mBox{};  // the test box
  };

  // Cancels gravity for one body: each step it pushes the body up by the
  // weight of its mass.
  class AntiGravityAction : public hkpUnaryAction {
   public:
    explicit AntiGravityAction(hkpRigidBody* body) : hkpUnaryAction(body, 0) {}
    void applyAction(const hkStepInfo& stepInfo) override;
    hkpAction* clone(const hkArray<hkpEntity*>&, const hkArray<hkpPhantom*>&) const override { return nullptr; }
  };

  // Finds the default surface (the "surfaceproperties" component of the
  // single-instance container 0xA2677D32) for objects that name none.
  using DefaultSurfaceLookup = SurfacePropertiesComponent* (*)();

  // Object property keys.
  static constexpr u32 kPropertyName = 0x413BC13C;
  static constexpr u32 kPropertyComponent = 0x3811A3EA;
  static constexpr u32 kPropertySurface = 0x1D4CE8FD;
  static constexpr u32 kPropertyContainer = 0xCF60E67C;

  // The physics heap. The console's kit kept its mesh trees inside the
  // streamed records and lived in 1 MB; Bullet builds its trees (about 70
  // bytes a triangle, with the inside-edge data) and keeps its contact caches
  // in the heap, so the heap is 4 MB: room for some 45,000 resident collision
  // triangles beside the world. With tiny heaps (Mem_TinyHeaps) it is a
  // quarter of that.
  static constexpr u32 kHavokHeapSize = 0x400000;
  static u32 HavokHeapSize();
  static constexpr u32 kStackAreaSize = 0x20000;
  static constexpr int kNumLayers = 49;

  // The kit's memory hooks and error report.
  static void* hkOmbrilMalloc(int size, int align);
  static void hkOmbrilFree(void* p);
  static void havokErrorReportFunction(const char* text, void* user);

  // Kit start-up and shut-down, once per run of the game.
  static void Init();
  static void Quit();
  // The world, once per mission.
  static void Create();
  static void Destroy();
  // The longest single step of the world, and the most steps a frame is cut
  // into (a frame longer than their product steps in longer parts).
  static constexpr float kLongestStep = 1.0f / 50.0f;
  static constexpr int kMostStepsAFrame = 8;
  // Steps the world by dt (nothing without a world or time), in StepsFor(dt)
  // equal parts.
  static void Update(float dt);
  static int StepsFor(float dt);
  static hkpWorld* GetWorld() { return mpWorld; }
  // Frames the world has advanced in since it was created (a long frame
  // counts once, however many parts it was stepped in).
  static u32 GetStepCount() { return mnSteps; }

  // Filter words and layers.
  static unsigned GetCollisionFilter(unsigned layer, unsigned group) { return group << 16 | layer; }
  static unsigned GetNewCollisionGroup();
  static unsigned GetCollisionFilterLayer(unsigned word) { return word & 63; }
  static unsigned Crc32ToCollisionLayer(unsigned crc);
  static unsigned CollisionLayerToCrc32(unsigned layer);
  static void InitGroupFilter();

  // Shapes and bodies. The record must stay in memory as long as the shape:
  // the shape keeps pointers into it. A record that fails validation gives
  // no shape (null) and a message naming it by its name id and the file it
  // came from (records made in memory have neither).
  static hkpShape* CreateShapeFromStream(const void* record, u32 size, hkVector4* centreOfMass, hkMatrix3* inertia,
                                         u32 nameId = 0, const char* fileName = nullptr);
  static hkpRigidBody* CreateRigidBody(const hkpShape* shape, const V_t* position, const Q_t* rotation,
                                       unsigned filterWord, hkpMotion::MotionType motionType, float mass,
                                       float friction, float restitution, float linearDamping, float angularDamping,
                                       const V_t* inertiaDiagonal, const V_t* centreOfMass);
  static hkpRigidBody* CreateRigidBody(const hkpShape* shape, const Mtx_t* matrix, unsigned filterWord,
                                       hkpMotion::MotionType motionType, float mass, float friction,
                                       float restitution, float linearDamping, float angularDamping,
                                       const V_t* inertiaDiagonal, const V_t* centreOfMass);

  // Queries.
  static int DoRayCast(const V_t* from, const V_t* to, unsigned filterWord, float* fraction, V_t* normal,
                       hkpRigidBody** body);
  static int DoRayCastList(const V_t* from, const V_t* to, unsigned filterWord, RayCastHitObject* hits,
                           int maxHits);
  // The nearest hit of a fixed body (the world's solid, standing parts), past
  // any number of nearer moving bodies and phantoms: 1 with its fraction of
  // the way and its normal, 0 for none.
  static int DoRayCastFixed(const V_t* from, const V_t* to, unsigned filterWord, float* fraction, V_t* normal);
  // Whether a fixed body that the filter lets meet the word holds a point of
  // the segment from `from` to `to` (a point where both are the same). A ray
  // that starts inside a body meets nothing of it, so this is what tells a
  // point inside a solid from one with room all round.
  static bool FixedBodyOnSegment(const V_t* from, const V_t* to, unsigned filterWord);
  // The number of objects whose bounds overlap the box from min to max and
  // that the filter lets meet the word (a phantom by the box it takes up,
  // not its grown broadphase box); `ignore` and `ignorePhantom`, when given,
  // are not counted.
  static int DoPhantomTest(const V_t* min, const V_t* max, unsigned filterWord, const hkpRigidBody* ignore = nullptr,
                           const hkpPhantom* ignorePhantom = nullptr);
  static void AddAntiGravityAction(hkpRigidBody* body);

  // Object properties. Values are 32-bit: an int, or an arena object kept as
  // its arena offset.
  static void SetObjectProperty(hkpWorldObject* object, unsigned key, void* value);
  static void SetObjectName(hkpWorldObject* object, int nameId);
  static void SetObjectComponent(hkpWorldObject* object, const PhysicalBaseComponent* component);
  static void SetObjectSurfaceComponent(hkpWorldObject* object, const SurfacePropertiesComponent* component);
  static unsigned GetObjectProperty(const hkpWorldObject* object, unsigned key);
  static int GetObjectName(const hkpWorldObject* object);
  static PhysicalBaseComponent* GetObjectComponent(const hkpWorldObject* object);
  static SurfacePropertiesComponent* GetObjectSurfaceComponent(const hkpWorldObject* object);
  // The entity framework installs the lookup of the default surface.
  static void SetDefaultSurfaceLookup(DefaultSurfaceLookup lookup) { spDefaultSurfaceLookup = lookup; }

  // The hand-over between the engine's vectors and rotations and the kit's.
  static hkVector4 ToKitVector(const V_t& v) { return hkVector4(v.x, v.y, v.z, 0); }
  static V_t FromKitVector(const hkVector4& v) { return V_t{v.x, v.y, v.z}; }
  static hkQuaternion ToKitRotation(const Q_t& q);
  static Q_t FromKitRotation(const hkQuaternion& q);

  static const char* const mapzLayers[kNumLayers];

  static Heap* mpHavokHeap;
  static hkThreadMemory* mpHkThreadMemory;
  static void* mpHkStackBuffer;
  static hkpWorld* mpWorld;
  static u32 mnSteps;
  static MyGroupFilter* mpGroupFilter;
  static RayHitCollector* mpRayHitCollector;
  static DefaultSurfaceLookup spDefaultSurfaceLookup;
};
