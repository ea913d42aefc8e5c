// Skeletal-animation stream entries whose animations arrive when a test
// says so, installed as the cache's source with SkelAnimStream_SetSource.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "character/skelanimstream.h"

namespace animtest {

// A stream entry whose animation arrives when the test says so.
class FakeEntry final : public SkelAnimStreamRef {
 public:
  explicit FakeEntry(u32 id) : mId(id) {}

  SkelAnim* GetSkelAnim() override { return mAnim; }
  bool IsResolved() override { return mAnim != nullptr; }
  int GetRefCount() override { return refs; }
  void AddRef() override { ++refs; }
  void Release() override;
  void AddResolveCallback(ResolveFn fn, void* user, unsigned tag) override { mCallbacks.push_back({fn, user, tag}); }
  void DeleteResolveCallback(unsigned tag) override {
    for (size_t i = 0; i < mCallbacks.size(); ++i) {
      if (mCallbacks[i].tag == tag) {
        mCallbacks.erase(mCallbacks.begin() + static_cast<long>(i));
        return;
      }
    }
  }
  void Arrive(SkelAnim* anim) {
    mAnim = anim;
    const auto callbacks = mCallbacks;
    for (const Callback& c : callbacks) c.fn(this, c.user);
  }
  size_t NumCallbacks() const { return mCallbacks.size(); }

  int refs = 1;

 private:
  struct Callback {
    ResolveFn fn;
    void* user;
    unsigned tag;
  };
  u32 mId;
  SkelAnim* mAnim = nullptr;
  std::vector<Callback> mCallbacks;
};

// The live fake entries by id, and how many were made.
inline std::map<u32, std::unique_ptr<FakeEntry>> gEntries;
inline int gCreated = 0;

inline void FakeEntry::Release() {
  if (--refs == 0) gEntries.erase(mId);
}

inline SkelAnimStreamRef* FakeSource(u32 id, int, unsigned) {
  auto found = gEntries.find(id);
  if (found != gEntries.end()) {
    found->second->AddRef();
    return found->second.get();
  }
  ++gCreated;
  return (gEntries[id] = std::make_unique<FakeEntry>(id)).get();
}

inline FakeEntry* Entry(u32 id) {
  auto found = gEntries.find(id);
  return found != gEntries.end() ? found->second.get() : nullptr;
}

}  // namespace animtest
