// What every plan action shares: the base class with its result codes, the
// record actions hand along the plan, the fixed pool every action lives in,
// and the steering helpers the moving actions and the NPC's facing use.
//
// An action lives in one 320-byte page of the pool. Its links and its
// blackboard are 32-bit arena references, so that an action's size is that
// of the record it stands for on every host.
#pragma once

#include <new>
#include <utility>

#include "core/snipmath.h"
#include "host/arena.h"
#include "host/types.h"

struct AiNpcVariables;
class AiWorldDbEntry;
class MemPool;
class PersonSim;

// Handed from one action to the next: position-setting actions write it as
// they finish, moving actions read it as they start. Nothing clears it.
struct AiPlanSharedData {
  s32 mnKind = 0;  // 1 once a target has been set
  V_t mvPos{0, 0, 0};
  AiWorldDbEntry* mpEntry = nullptr;  // null for a plain position
};

class ActionBase {
 public:
  // Results of Update.
  enum Result : int {
    kRunning = 0,
    kDone = 1,
    kFailed = 2,
    kDoneTargetLost = 3,  // done: the entry faced has vanished
    kAborted = 4,
    kRestartPlan = 5,
  };

  explicit ActionBase(AiNpcVariables* vars) : mVars(vars) {}
  virtual ~ActionBase() = default;
  ActionBase(const ActionBase&) = delete;
  ActionBase& operator=(const ActionBase&) = delete;

  // The action becomes the plan's current one.
  virtual void SwitchTo(const AiPlanSharedData*) {}
  // It stops being current: finished, or the plan is cleared while it runs.
  virtual void SwitchFrom(AiPlanSharedData*) {}
  // Takes back what the finished action changed, when its plan is abandoned.
  virtual void Undo() {}
  virtual int Update() = 0;
  virtual void Render() {}

  AiNpcVariables* Vars() const { return mVars.get(); }
  PersonSim* Body() const;
  ActionBase* Next() const { return mNext.get(); }
  ActionBase* Prev() const { return mPrev.get(); }

  host::ArenaRef<AiNpcVariables> mVars;
  host::ArenaRef<ActionBase> mNext;
  host::ArenaRef<ActionBase> mPrev;
};

// The pages every action of every NPC is made in.
class ActionMemPool {
 public:
  static constexpr int kPages = 120;
  static constexpr int kPageSize = 320;

  static void Initialize();
  static void Destroy();
  // An action of type T made in a free page; null when every page is taken
  // (or the pool does not exist).
  template <class T, class... Args>
  static T* New(Args&&... args) {
    static_assert(sizeof(T) <= kPageSize, "an action fits one page of the action pool");
    void* page = AllocPage();
    return page != nullptr ? new (page) T(std::forward<Args>(args)...) : nullptr;
  }
  // Runs the action's destructor in place and gives its page back.
  static void DeleteAction(ActionBase* action);
  static int NumFree();

 private:
  static void* AllocPage();
  static MemPool* mActionMem;
};

// The steering record of a moving action.
struct ActionUtilsMoveToVars {
  V_t mvDirection{0, 0, 0};  // applied last: length speed x factor, or zero
  V_t mvTarget{0, 0, 0};
  f32 mfDistSq = 1e9f;  // body to target, before the last step's movement
  f32 mfSpeed = 0;
  f32 mfSpeedFactor = 1;
};

void ActionUtilsInitMoveToVars(ActionUtilsMoveToVars* v, float speed);
// One steering step toward v->mvTarget: the avoidance directions when they are
// valid and not ignored, else straight on. Returns the body's answer.
int ActionUtilsMoveTo(AiNpcVariables* vars, ActionUtilsMoveToVars* v);
// The heading (radians about the vertical) from one point to another.
float ActionUtilsLookAt(const V_t* from, const V_t* to);
// a turned toward b the short way round by the fraction t (at most the whole way).
float ActionUtilsInterpAngle(float a, float b, float t);

// Angles as the AI keeps them: one turn brings a single angle into -pi..pi;
// a difference beyond pi goes the other way round.
float AiWrapAngle(float a);
float AiWrapAngleDiff(float d);
