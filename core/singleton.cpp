#include "core/singleton.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Halvoran::Private::SingletonLongevity {

constinit TrackerArray g_trackerArray = {nullptr, 0, 0};

void AddTracker(LifetimeTracker* tracker) {
  TrackerArray& array = g_trackerArray;
  if (array.count == array.capacity) {
    const u32 capacity = array.capacity == 0 ? 8 : array.capacity * 2;
    void* grown = std::realloc(array.items, capacity * sizeof(LifetimeTracker*));
    if (grown == nullptr) {
      std::fputs("singleton: no memory for the lifetime tracker array\n", stderr);
      std::abort();
    }
    array.items = static_cast<LifetimeTracker**>(grown);
    array.capacity = capacity;
  }
  LifetimeTracker** end = array.items + array.count;
  LifetimeTracker** pos = std::upper_bound(array.items, end, tracker, LifetimeTracker::Compare);
  std::move_backward(pos, end, end + 1);
  *pos = tracker;
  ++array.count;
}

void AtExitFn() {
  TrackerArray& array = g_trackerArray;
  if (array.count == 0) return;
  // Taken off the array before it is deleted: the object's destructor may
  // create another singleton, which inserts a tracker of its own.
  LifetimeTracker* last = array.items[--array.count];
  delete last;
}

}  // namespace Halvoran::Private::SingletonLongevity
