// The trigger broadphase at its limits: 200 listeners walking among 200
// switched-on triggers spread over a square of 100 units, every listener's box
// rewritten each frame, one TriggerMgr::Update per frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/snipheap.h"
#include "physics/triggercomponent.h"
#include "physics/triggerlistener.h"
#include "physics/triggermgr.h"

namespace {

// Serves as both callbacks of each listener; the second argument is the counter in
// BM_TriggerUpdate, which has to outlive the listeners.
void Heard(TriggerComponent*, void* count) { ++*static_cast<int*>(count); }

void BM_TriggerUpdate(benchmark::State& state) {
  Mem_InitCoreHeaps();
  TriggerMgr::Create(static_cast<int>(TRIGGER_GROUP_MASK), static_cast<int>(TRIGGER_TRIP_MASK),
                     TriggerMgr_GetParseArrayString(), TriggerMgr_GetParseArrayCrc32());
  const u32 word = TriggerMgr::ParseCollisionFilterStr("player|heat");
  // A fixed seed repeats the same layout on each run, so timings can be compared.
  std::mt19937 random(1);
  std::uniform_real_distribution<float> place(0.0f, 100.0f);
  std::vector<TriggerComponent*> triggers;
  for (int i = 0; i < TriggerMgr::kMaxListeners; ++i) {
    TriggerComponentParams params{};
    params.range = 2.0f;
    // Only x and z are drawn; y stays 0 here as it does for the listeners, so the whole scene lies
    // in one plane.
    params.triggerpos[0] = place(random);
    params.triggerpos[2] = place(random);
    auto* trigger = new TriggerComponent(0, nullptr, &params);
    trigger->Init();
    trigger->AddTriggerBits(word);
    trigger->TurnOn();
    triggers.push_back(trigger);
  }
  int heard = 0;
  std::vector<TriggerListener*> listeners;
  for (int i = 0; i < TriggerMgr::kMaxListeners; ++i) {
    const V_t at{place(random), 0, place(random)};
    TriggerListener* listener = TriggerListener::Create(&at, 0.5f, Heard, Heard, &heard, nullptr, nullptr, 0);
    // The same word the triggers carry, written before ApplyFilters and Add.
    listener->maSlots[0].mvFilter = word;
    listener->ApplyFilters(1);
    listener->Add();
    listeners.push_back(listener);
  }
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (size_t i = 0; i < listeners.size(); ++i) {
      TriggerListener* listener = listeners[i];
      listener->mvPos.x += (i & 1) ? 0.1f : -0.1f;
      // At 0.1 a frame a listener drifts 49.9 units in 499 frames; a new x on the 500th keeps it
      // from leaving the 0 to 100 field for good.
      if (frame % 500 == 0) listener->mvPos.x = place(random);
      listener->UpdateAABB();
    }
    TriggerMgr::Update(1.0f / 60.0f);
  }
  benchmark::DoNotOptimize(heard);
  // The count after the last frame, not an average, so it is read before the teardown.
  state.counters["pairs"] = TriggerMgr::spBroadPhase->GetNumPairs();
  for (TriggerListener* listener : listeners) listener->Destroy();
  for (TriggerComponent* trigger : triggers) delete trigger;
  TriggerMgr::Destroy();
}
BENCHMARK(BM_TriggerUpdate);

}  // namespace
