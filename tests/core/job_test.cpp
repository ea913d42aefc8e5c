/*
 * Builds small trees of jobs, runs whole passes over them and compares the order of updates and
 * clean-ups as strings. A probe's update appends its name to gTrace and then runs its optional
 * action, which may make, delete or time jobs in mid-pass; its clean-up appends to gCleaned. A new
 * job goes under the current job of the active manager, so NewChild sets that job for a moment.
 * The fixture flushes the managers after a test, so the next one starts with none.
 */
#include "core/job.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/jobmgr.h"
#include "core/snipheap.h"
#include "host/os.h"

namespace {

// A test job: its data block names it and says what its update does besides
// writing its name to the trace.
struct Probe {
  char name[16];
  void (*action)(Job* self, Job* target);
  Job* target;
};

std::string gTrace;    // the updates run, in order
std::string gCleaned;  // the clean-ups run, in order

// The name goes into the trace before the action runs, and the probe is not read afterwards: the
// action may delete this job and its data block with it.
void ProbeUpdate(Job* job, void* data) {
  auto* probe = static_cast<Probe*>(data);
  gTrace += probe->name;
  gTrace += ' ';
  if (probe->action != nullptr) probe->action(job, probe->target);
}

void ProbeClean(Job*, void* data) {
  gCleaned += static_cast<Probe*>(data)->name;
  gCleaned += ' ';
}

// The result of Job__New is used unchecked, so a test that makes the allocation fail has to call
// Job__New itself. Names are cut to 15 characters.
Job* NewProbe(const char* name, void (*action)(Job*, Job*) = nullptr, Job* target = nullptr) {
  Job* job = Job__New(ProbeUpdate, sizeof(Probe));
  auto* probe = static_cast<Probe*>(job->data);
  std::snprintf(probe->name, sizeof probe->name, "%s", name);
  probe->action = action;
  probe->target = target;
  job->clean = ProbeClean;
  return job;
}

// A child made outside a pass, as if the parent's update had made it.
Job* NewChild(Job* parent, const char* name, void (*action)(Job*, Job*) = nullptr, Job* target = nullptr) {
  // The parent was made earlier, so the active manager exists. Resetting the current job to null
  // lets later probes join the top level again.
  JobMgr_SetCurrent(JobLib_pActiveMgr, parent);
  Job* job = NewProbe(name, action, target);
  JobMgr_SetCurrent(JobLib_pActiveMgr, nullptr);
  return job;
}

void SetAction(Job* job, void (*action)(Job*, Job*), Job* target) {
  static_cast<Probe*>(job->data)->action = action;
  static_cast<Probe*>(job->data)->target = target;
}

void DeleteSelf(Job* self, Job*) { Job_Delete(self); }
// Once: the action is dropped first, as the deletion may take this job too.
void DeleteTarget(Job* self, Job* target) {
  SetAction(self, nullptr, nullptr);
  Job_Delete(target);
}
// Moves the clock by hand, so it works only under the manual clock that SetUp turns on.
void Spend(u32 ticks) { host::SetManualTick(OSGetTick() + ticks); }

class JobTree : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    host::SetManualClock(true);
    gTrace.clear();
    gCleaned.clear();
  }
  void TearDown() override {
    JobLib_Flush();
    host::SetManualClock(false);
  }

  static std::string Pass(float dt = 1.0f / 60) {
    gTrace.clear();
    JobLib_ExecuteUpdateJobs(dt);
    return gTrace;
  }
};

TEST_F(JobTree, NewestRunsFirstAmongEqualPrioritiesAndChildrenRunAfterTheirParent) {
  Job* a = NewProbe("a");
  NewProbe("b");
  NewChild(a, "a1");
  Job* a2 = NewChild(a, "a2");
  EXPECT_EQ(Pass(), "b a a2 a1 ");
  EXPECT_EQ(a2->parent, a);
  EXPECT_EQ(a->parent, nullptr);
}

TEST_F(JobTree, AJobMadeDuringAnUpdateBecomesAChildOfTheRunningJob) {
  Job* p = NewProbe("p", [](Job*, Job*) { NewProbe("c"); });
  EXPECT_EQ(Pass(), "p c ");
  // Without this, p would make a second c in the next pass.
  SetAction(p, nullptr, nullptr);
  EXPECT_EQ(Pass(), "p c ");
  EXPECT_EQ(JobMgr_Current(JobLib_pUpdateMgr), nullptr);
}

TEST_F(JobTree, PriorityPlacesAJobOnlyWhenItIsInserted) {
  Job* a = NewProbe("a");
  Job* b = NewProbe("b");
  NewProbe("c");
  EXPECT_EQ(Pass(), "c b a ");
  // The link is still in the list, so it comes out before the job is added again. Lower values run
  // earlier: 1000 puts a ahead of the untouched jobs, 3000 puts d behind them.
  Node_Remove(&a->link);
  a->priority = 1000;
  JobMgr_Add(JobLib_pUpdateMgr, a);
  b->priority = 1;  // not re-inserted: stays where it is
  Job* d = NewProbe("d");
  Node_Remove(&d->link);
  d->priority = 3000;
  JobMgr_Add(JobLib_pUpdateMgr, d);
  EXPECT_EQ(Pass(), "a c b d ");
}

TEST_F(JobTree, ASleepingJobWakesWhenItsSleepRunsOutWhileItsChildrenKeepRunning) {
  Job* s = NewProbe("s");
  NewChild(s, "s1");
  s->sleep = 0.5f;
  s->flags |= JOB_FLAG_SLEEPING;
  EXPECT_EQ(Pass(0.2f), "s1 ");
  EXPECT_EQ(s->flags & JOB_FLAG_WOKEN, 0u);
  EXPECT_EQ(Pass(0.2f), "s1 ");
  // The 0.5 s falls to 0.3, then 0.1, and runs out in this third pass; the rest stops at zero, and
  // lastDt is the full step.
  EXPECT_EQ(Pass(0.2f), "s s1 ");
  EXPECT_EQ(s->flags & (JOB_FLAG_WOKEN | JOB_FLAG_SLEEPING), JOB_FLAG_WOKEN);
  EXPECT_EQ(s->sleep, 0.0f);
  EXPECT_FLOAT_EQ(s->lastDt, 0.2f);
}

TEST_F(JobTree, TheSkipFlagStopsTheChildren) {
  Job* s = NewProbe("s");
  NewChild(s, "s1");
  s->flags |= JOB_FLAG_SKIP_CHILDREN;
  EXPECT_EQ(Pass(), "s ");
}

TEST_F(JobTree, AJobThatDeletesItselfTakesItsChildrenAndThePassGoesOn) {
  NewProbe("a");
  Job* b = NewProbe("b", DeleteSelf);
  NewChild(b, "b1");
  NewProbe("c");
  EXPECT_EQ(Pass(), "c b a ");
  EXPECT_EQ(gCleaned, "b b1 ");
  EXPECT_EQ(Pass(), "c a ");
}

TEST_F(JobTree, DeletingTheSiblingThatRunsNextSkipsIt) {
  // At the top and among children: the loop has already taken the deleted job
  // as the next one.
  Job* a = NewProbe("a");
  Job* b = NewProbe("b");
  NewProbe("c", DeleteTarget, b);
  Job* a2 = NewChild(a, "a2");
  // Made after a2, so it runs first and a2 is the next in line when it is deleted.
  NewChild(a, "a1", DeleteTarget, a2);
  EXPECT_EQ(Pass(), "c a a1 ");
  EXPECT_EQ(gCleaned, "b a2 ");
  EXPECT_EQ(Pass(), "c a a1 ");
}

TEST_F(JobTree, AChildThatDeletesItsParentEndsThatBranch) {
  NewProbe("q");
  Job* p = NewProbe("p");
  NewChild(p, "x");
  // y runs before x and goes down with p while its own update is still running; x is cleaned up
  // without having run.
  NewChild(p, "y", DeleteTarget, p);
  EXPECT_EQ(Pass(), "p y q ");
  EXPECT_EQ(gCleaned, "p y x ");
  EXPECT_EQ(Pass(), "q ");
}

TEST_F(JobTree, CleanUpRunsTheParentFirstThenTheChildrenInListOrder) {
  Job* p = NewProbe("p");
  Job* c1 = NewChild(p, "c1");
  NewChild(p, "c2");
  NewChild(c1, "g");
  NewProbe("other");
  Job_Delete(p);
  // c2 is newer and so comes before c1, and g follows its own parent.
  EXPECT_EQ(gCleaned, "p c2 c1 g ");
  EXPECT_EQ(Pass(), "other ");

  gCleaned.clear();
  JobLib_Flush();
  EXPECT_EQ(gCleaned, "other ");
  EXPECT_EQ(JobLib_pUpdateMgr, nullptr);
  EXPECT_EQ(JobLib_pActiveMgr, nullptr);
  NewProbe("fresh");  // new managers after a flush
  EXPECT_EQ(Pass(), "fresh ");
}

TEST_F(JobTree, TicksCoverAJobsUpdateAndItsChildren) {
  Job* p = NewProbe("p", [](Job*, Job*) { Spend(100); });
  Job* c = NewChild(p, "c", [](Job*, Job*) { Spend(50); });
  NewChild(p, "d", [](Job* self, Job*) {
    Spend(25);
    Job_Delete(self);
  });
  Pass();
  EXPECT_EQ(c->ticks, 50u);
  // 100 of its own, 50 from c and 25 from d, whose time counts although it deletes itself. The
  // next pass lacks d, leaving 150.
  EXPECT_EQ(p->ticks, 175u);
  Pass();
  EXPECT_EQ(p->ticks, 150u);
}

TEST_F(JobTree, JobsMadeBetweenPassesJoinTheTreeRunLast) {
  JobLib_ExecuteRenderJobs(0.0f);  // an empty render tree: nothing happens
  // The render pass ran last, so r joins the render tree and the update pass below does not run
  // it.
  Job* r = NewProbe("r");
  EXPECT_EQ(Pass(), "");
  gTrace.clear();
  JobLib_ExecuteRenderJobs(0.0f);
  EXPECT_EQ(gTrace, "r ");
  EXPECT_EQ(r->lastDt, 0.0f);
}

TEST_F(JobTree, NoRoomForAJobAddsNothing) {
  // With the managers in place, the allocation that fails is the job's own.
  NewProbe("a");  // makes the managers
  Mem_FailAllocation(1);
  EXPECT_EQ(Job__New(ProbeUpdate, sizeof(Probe)), nullptr);
  EXPECT_EQ(Pass(), "a ");
}

TEST_F(JobTree, TheDataBlockFollowsTheHeaderAlignedTo64) {
  Job* job = NewProbe("a");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(job) % 64, 0u);
  EXPECT_EQ(job->data, static_cast<void*>(job + 1));
  // No pass may run this job, as ProbeUpdate would read a name through its null data.
  EXPECT_EQ(Job__New(ProbeUpdate, 0)->data, nullptr);
}

}  // namespace
