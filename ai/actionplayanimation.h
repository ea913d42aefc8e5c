// A plan action that plays user animations on the body: one animation a
// number of times, or up to eight entries of a script table, in order or at
// random.
#pragma once

#include "ai/actionbase.h"

namespace VM {
struct VMObject;
}

class ActionPlayAnimation : public ActionBase {
 public:
  static constexpr int kMaxEntries = 8;
  enum Order : u8 { kSequential = 0, kRandom = 1 };
  enum Phase : u8 { kPlay = 0, kWaitPushback = 2, kPlaying = 3 };
  // Keys of a table entry (name ids).
  static constexpr u32 kKeyAnimation = 0x8D5284DCu;     // "animation"
  static constexpr u32 kKeyAnimationIn = 0xD88D8D60u;     // "animation_in"
  static constexpr u32 kKeyAnimationOut = 0x65BB0155u;    // "animation_out"
  static constexpr u32 kKeyLoopCount = 0xAD78B6ABu;     // "animation_loopcount"

  struct Entry {
    u32 animation;
    u32 leadIn;
    u32 leadOut;
    s32 loops;
  };

  // The entries of a script table (every value that is a table), plays 0 for
  // without end.
  ActionPlayAnimation(AiNpcVariables* vars, VM::VMObject* table, int order, int plays, int force);
  // One entry, one play.
  ActionPlayAnimation(AiNpcVariables* vars, u32 animation, u32 leadIn, u32 leadOut, int loops, int force);
  ~ActionPlayAnimation() override;
  void SwitchTo(const AiPlanSharedData*) override;
  int Update() override;

  // Adds a table's entry; beyond eight, nothing is added.
  void AddEntry(const Entry& e);

  Entry maEntries[kMaxEntries] = {};
  s32 mnEntries = 0;
  s32 mnRemaining;  // -1: without end
  s32 mnIndex = -1;
  u8 mnForce;
  u8 mnOrder;
  u8 mnPhase = kPlaying;
  u8 mnResult = kRunning;
};
