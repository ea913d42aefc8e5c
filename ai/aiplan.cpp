/*
 * Runs a linked list of actions one at a time. Update enters the head with SwitchTo, polls it, and
 * when it is done switches from it to the next, handing the same mShared to each.
 */
#include "ai/aiplan.h"

AiPlan::~AiPlan() { DeleteAll(); }

void AiPlan::AddAction(ActionBase* action) {
  if (action == nullptr) return;
  if (mpHead == nullptr) {
    mpHead = action;
  } else {
    mpTail->mNext.set(action);
    action->mPrev.set(mpTail);
  }
  mpTail = action;
}

int AiPlan::Update() {
  if (mpHead == nullptr) return kRunning;
  if (mpCurrent == nullptr) {
    mpCurrent = mpHead;
    mpCurrent->SwitchTo(&mShared);
  }
  switch (mpCurrent->Update()) {
    case ActionBase::kDone:
    case ActionBase::kDoneTargetLost:
      mpCurrent->SwitchFrom(&mShared);
      if (ActionBase* next = mpCurrent->Next()) {
        mpCurrent = next;
        next->SwitchTo(&mShared);
        return kRunning;
      }
      return kCompleted;  // the last action stays current
    case ActionBase::kFailed:
      return kFailed;
    case ActionBase::kAborted:
      return kAborted;
    case ActionBase::kRestartPlan:
      // With no current action, the next Update enters the head again; the restarting action gets
      // no SwitchFrom here.
      mpCurrent = nullptr;
      return kRunning;
    default:
      return kRunning;
  }
}

int AiPlan::CurrentStep() const {
  int step = 1;
  for (const ActionBase* a = mpHead; a != nullptr; a = a->Next(), ++step) {
    if (a == mpCurrent) return step;
  }
  return 0;
}

void AiPlan::Init() {
  if (mpCurrent != nullptr) {
    mpCurrent->SwitchFrom(&mShared);
    // A next action means the plan was cut short: stopping on the third of four undoes the second,
    // then the first.
    if (mpCurrent->Next() != nullptr) {
      for (ActionBase* a = mpCurrent->Prev(); a != nullptr; a = a->Prev()) a->Undo();
    }
  }
  DeleteAll();
}

void AiPlan::DeleteAll() {
  ActionBase* a = mpHead;
  while (a != nullptr) {
    // Read the link before the pool takes the action back.
    ActionBase* next = a->Next();
    ActionMemPool::DeleteAction(a);
    a = next;
  }
  mpHead = mpCurrent = mpTail = nullptr;
}
