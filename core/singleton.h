// Longevity singletons: managers created on first use and destroyed at exit in
// a fixed order, the highest longevity first.
//
// Each creation inserts a lifetime tracker into an array kept ascending by
// longevity (after the trackers of equal longevity) and registers one exit
// handler; each handler call destroys the object of the last tracker. So the
// number of handler calls equals the number of trackers, and among equal
// longevities the object created later goes first.
#pragma once

#include <cstdlib>
#include <type_traits>

#include "core/snipheap.h"
#include "host/types.h"

namespace Halvoran {
namespace Private::SingletonLongevity {

class LifetimeTracker {
 public:
  explicit LifetimeTracker(u32 longevity) : m_longevity(longevity) {}
  virtual ~LifetimeTracker() = default;
  LifetimeTracker(const LifetimeTracker&) = delete;
  LifetimeTracker& operator=(const LifetimeTracker&) = delete;

  u32 Longevity() const { return m_longevity; }

  // The array's order: true when lhs lives shorter than rhs (unsigned).
  static bool Compare(const LifetimeTracker* lhs, const LifetimeTracker* rhs) {
    return lhs->m_longevity < rhs->m_longevity;
  }

 private:
  u32 m_longevity;
};

// Owns one singleton object; destroying the tracker destroys the object and
// marks its singleton as gone.
template <class T>
class ConcreteLifetimeTracker final : public LifetimeTracker {
 public:
  ConcreteLifetimeTracker(u32 longevity, T* object, T** instance, bool* destroyed)
      : LifetimeTracker(longevity), m_object(object), m_instance(instance), m_destroyed(destroyed) {}
  ~ConcreteLifetimeTracker() override {
    delete m_object;
    *m_instance = nullptr;
    *m_destroyed = true;
  }

 private:
  T* m_object;
  T** m_instance;
  bool* m_destroyed;
};

// The trackers, ascending by longevity. Plain constant-initialised data: it is
// usable before any static initialiser has run (a singleton may be created from
// one) and is never destroyed, so it outlives every exit handler.
struct TrackerArray {
  LifetimeTracker** items;
  u32 count;
  u32 capacity;
};
extern constinit TrackerArray g_trackerArray;

// Inserts a tracker after every tracker of lower or equal longevity.
void AddTracker(LifetimeTracker* tracker);

// The exit handler: removes the last tracker and deletes it; nothing when the
// array is empty.
void AtExitFn();

}  // namespace Private::SingletonLongevity

// The one object of T, created on the engine heap at first use and destroyed by
// the exit handlers by longevity. A destroyed singleton is created again by a
// later use. Main thread only.
template <class T, u32 longevity>
class Singleton {
  static_assert(std::is_base_of_v<HeapAllocated, T>, "singletons live on the engine heap");

 public:
  // The instance, created when there is none; null only when the engine heap
  // has no room for it (nothing is registered then, so a later use retries).
  static T* Instance() {
    if (m_instance == nullptr) Create();
    return m_instance;
  }

  static bool IsDestroyed() { return m_isDestroyed; }

 private:
  static void Create() {
    namespace L = Private::SingletonLongevity;
    T* object = new T;
    if (object == nullptr) return;
    m_instance = object;
    L::AddTracker(new L::ConcreteLifetimeTracker<T>(longevity, object, &m_instance, &m_isDestroyed));
    std::atexit(&L::AtExitFn);
  }

  static inline T* m_instance = nullptr;
  static inline bool m_isDestroyed = false;
};

}  // namespace Halvoran
