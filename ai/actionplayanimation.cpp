/*
 * Plays a list of user animations on the body until its play count runs out. The constructors fill
 * the list, SwitchTo picks the starting entry and clears the way for it, and Update starts an
 * entry, watches the body's state to learn that it has ended, then chooses the next. The body's
 * state is the only sign of the end, so an interrupted animation counts as played.
 */
#include "ai/actionplayanimation.h"

#include <cstdlib>

#include "ai/ainpc.h"
#include "character/personsim.h"
#include "script/vm.h"

namespace {

u32 NameIdOf(const VM::VMObject* table, u32 key) {
  const VM::VarType* v = VM::GetTableVar(table, key);
  return v != nullptr && v->type == VM::TYPE_USERDATA ? v->value : 0;
}

// Runs from inside the action's constructor, with ctx as that action; its entry array and count
// are already initialized by then.
void AddTableEntry(int, VM::VarType* value, void* ctx) {
  const VM::VMObject* entry = VM::GetTable(value);
  if (entry == nullptr) return;
  ActionPlayAnimation::Entry e{};
  e.animation = NameIdOf(entry, ActionPlayAnimation::kKeyAnimation);
  e.leadIn = NameIdOf(entry, ActionPlayAnimation::kKeyAnimationIn);
  e.leadOut = NameIdOf(entry, ActionPlayAnimation::kKeyAnimationOut);
  const VM::VarType* loops = VM::GetTableVar(entry, ActionPlayAnimation::kKeyLoopCount);
  e.loops = loops != nullptr && loops->type == VM::TYPE_NUMBER ? VM::NumberToInt(loops->GetNumber()) : 1;
  static_cast<ActionPlayAnimation*>(ctx)->AddEntry(e);
}

}  // namespace

// Zero plays become -1, which Update never counts down because it decrements positive counts only.
ActionPlayAnimation::ActionPlayAnimation(AiNpcVariables* vars, VM::VMObject* table, int order, int plays, int force)
    : ActionBase(vars), mnRemaining(plays == 0 ? -1 : plays), mnForce(static_cast<u8>(force)),
      mnOrder(static_cast<u8>(order)) {
  if (table != nullptr) VM::TableCall(table, AddTableEntry, this);
}

ActionPlayAnimation::ActionPlayAnimation(AiNpcVariables* vars, u32 animation, u32 leadIn, u32 leadOut, int loops,
                                         int force)
    : ActionBase(vars), mnRemaining(1), mnForce(static_cast<u8>(force)), mnOrder(kSequential) {
  AddEntry({animation, leadIn, leadOut, loops});
}

ActionPlayAnimation::~ActionPlayAnimation() {
  // The user animation this action started ends with it.
  PersonSim* body = Body();
  // Goes by the body's state alone, without comparing which animation is playing.
  if (body != nullptr && body->mnState == kPsUserAnim) body->CancelUserAnim();
}

void ActionPlayAnimation::AddEntry(const Entry& e) {
  if (mnEntries < kMaxEntries) maEntries[mnEntries++] = e;
}

void ActionPlayAnimation::SwitchTo(const AiPlanSharedData*) {
  PersonSim* body = Body();
  const V_t still{0, 0, 0};
  body->SetMoveDirection(&still);
  if (mnEntries == 0) {  // a table without animations: nothing to play
    mnResult = kFailed;
    return;
  }
  // Chosen once; a later SwitchTo carries on from the entry reached.
  if (mnIndex == -1) mnIndex = mnOrder == kRandom ? std::rand() % mnEntries : 0;
  const Entry& e = maEntries[mnIndex];
  // The phase stays as it was. From the initial kPlaying, Update treats this entry as already
  // played once no user animation runs.
  if (e.animation == 0) return;
  if (body->mnState == kPsUserAnim) {
    // The same animation is already running, so it is adopted instead of being cut and started
    // again.
    if (body->mnUserAnim == static_cast<s32>(e.animation)) return;
    body->CancelUserAnim();
  }
  // The body is being pushed back, so the start is put off until Update sees that state end.
  mnPhase = body->mnState == kPsPushback ? kWaitPushback : kPlay;
}

int ActionPlayAnimation::Update() {
  // A negative index means SwitchTo has not picked an entry yet.
  if (mnResult != kRunning || mnIndex < 0) return mnResult;
  PersonSim* body = Body();
  const Entry& e = maEntries[mnIndex];
  switch (mnPhase) {
    case kPlay:
      if (body->PlayUserAnim(static_cast<int>(e.animation), static_cast<int>(e.leadIn), static_cast<int>(e.leadOut),
                             e.loops, mnForce, 5.0f, 0) == 0) {
        // The phase still advances below, but the stored failure makes later Updates return before
        // using it.
        mnResult = kFailed;
      }
      mnPhase = kPlaying;
      break;
    case kWaitPushback:
      if (body->mnState != kPsPushback) mnPhase = kPlay;
      break;
    case kPlaying:
      if (body->mnState == kPsUserAnim) break;
      if (mnEntries == 1) {
        if (mnRemaining > 0) --mnRemaining;
        if (mnRemaining == 0) mnResult = kDone;
      } else if (mnOrder == kRandom) {
        // Each random pick uses up one play, and the same entry may come up twice running.
        mnIndex = std::rand() % mnEntries;
        if (mnRemaining > 0) --mnRemaining;
        if (mnRemaining == 0) mnResult = kDone;
      } else {
        // In order, a play is a whole pass: three entries with two plays give six animations.
        if (mnIndex == mnEntries - 1) {
          if (mnRemaining > 0) --mnRemaining;
          if (mnRemaining == 0) mnResult = kDone;
        }
        mnIndex = (mnIndex + 1) % mnEntries;
      }
      // The chosen entry starts on the next Update, which returns early instead if the result is
      // now kDone.
      mnPhase = kPlay;
      break;
    default:
      break;
  }
  return mnResult;
}
