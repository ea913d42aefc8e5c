#include "core/job.h"

#include "core/jobmgr.h"
#include "core/snipheap.h"
#include "core/sniptime.h"
#include "host/os.h"

JobMgr* JobLib_pUpdateMgr = nullptr;
JobMgr* JobLib_pRenderMgr = nullptr;
JobMgr* JobLib_pActiveMgr = nullptr;

namespace {

// A walk in progress over a list of jobs: the children of `owner` (a job) or
// the top list of `owner` (a manager). Walks nest like the calls that run
// them; Job_Delete looks at every one, so that a walk neither steps onto a
// deleted job nor reads the list of a deleted owner.
struct Walk {
  Walk* outer;
  const void* owner;
  Node_t* next = nullptr;     // the node the walk takes next
  bool ownerDeleted = false;  // the owner is gone: the walk must stop at once

  explicit Walk(const void* owner_) : outer(sInnermost), owner(owner_) { sInnermost = this; }
  ~Walk() { sInnermost = outer; }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  static inline Walk* sInnermost = nullptr;
};

void ForgetOwner(const void* owner) {
  for (Walk* walk = Walk::sInnermost; walk != nullptr; walk = walk->outer)
    if (walk->owner == owner) walk->ownerDeleted = true;
}

// A node about to leave its list: walks that would take it next take the one
// after it.
void StepPast(Node_t* node) {
  for (Walk* walk = Walk::sInnermost; walk != nullptr; walk = walk->outer)
    if (walk->next == node) walk->next = node->next;
}

void CreateManagers() {
  if (JobLib_pUpdateMgr == nullptr) JobLib_pUpdateMgr = JobMgr_New();
  if (JobLib_pRenderMgr == nullptr) JobLib_pRenderMgr = JobMgr_New();
}

bool IsAwake(const Job* job) {
  return (job->flags & JOB_FLAG_SLEEPING) == 0 || (job->flags & JOB_FLAG_WOKEN) != 0;
}

// Runs the job and its children; returns the ticks they took. The job's
// ticks field is read by nobody here, so a job that is deleted during its own
// pass is never touched afterwards.
u32 RunJob(Job* job, float dt) {
  JobMgr* mgr = JobLib_pActiveMgr;
  Walk walk(job);
  mgr->current = job;
  job->lastDt = dt;
  job->sleep -= dt;
  if (job->sleep <= 0.0f) {
    job->sleep = 0.0f;
    job->flags = (job->flags | JOB_FLAG_WOKEN) & ~JOB_FLAG_SLEEPING;
  } else {
    job->flags &= ~JOB_FLAG_WOKEN;
  }

  const u32 t0 = getPerformanceCounter();
  if (IsAwake(job) && job->update != nullptr) job->update(job, job->data);
  u32 ticks = getPerformanceCounter() - t0;
  if (walk.ownerDeleted) return ticks;  // deleted during its update: its memory is gone
  job->ticks = ticks;
  mgr->current = nullptr;
  if ((job->flags & JOB_FLAG_SKIP_CHILDREN) != 0) return ticks;

  walk.next = List_Head(&job->children);
  while (walk.next->next != nullptr) {
    Job* child = Job_FromNode(walk.next);
    walk.next = walk.next->next;
    const u32 childTicks = RunJob(child, dt);
    if (walk.ownerDeleted) return ticks + childTicks;
    ticks += childTicks;
    job->ticks = ticks;
  }
  return ticks;
}

void ExecuteTree(JobMgr* mgr, float dt) {
  if (mgr == nullptr) return;
  JobLib_pActiveMgr = mgr;
  Walk walk(mgr);
  walk.next = List_Head(&mgr->jobs);
  while (walk.next->next != nullptr) {
    Job* job = Job_FromNode(walk.next);
    walk.next = walk.next->next;
    RunJob(job, dt);
    if (walk.ownerDeleted) return;
  }
}

}  // namespace

Job* Job__New(JobFunc update, int size) {
  CreateManagers();
  if (JobLib_pActiveMgr == nullptr) JobLib_pActiveMgr = JobLib_pUpdateMgr;
  if (JobLib_pActiveMgr == nullptr) return nullptr;
  if (size < 0) {
    OSReport("Job__New: negative data size %d\n", size);
    return nullptr;
  }
  auto* job = static_cast<Job*>(_Mem_AllocAlign(sizeof(Job) + static_cast<u32>(size), ALIGN_64));
  if (job == nullptr) return nullptr;
  job->link.next = nullptr;
  job->link.prev = nullptr;
  job->update = update;
  job->clean = nullptr;
  job->parent = nullptr;
  job->data = size > 0 ? job + 1 : nullptr;
  job->priority = JOB_DEFAULT_PRIORITY;
  job->lastDt = 0.0f;
  job->sleep = 0.0f;
  job->flags = 0;
  List_Init(&job->children);
  job->ticks = 0;
  JobMgr_Add(JobLib_pActiveMgr, job);
  return job;
}

void Job_Delete(Job* job) {
  if (job == nullptr) return;
  if (JobLib_pActiveMgr != nullptr && JobLib_pActiveMgr->current == job) JobLib_pActiveMgr->current = nullptr;
  ForgetOwner(job);
  if (job->link.next != nullptr || job->link.prev != nullptr) {
    StepPast(&job->link);
    Node_Remove(&job->link);
    job->parent = nullptr;
  }
  if (job->clean != nullptr) job->clean(job, job->data);
  // Each deleted child leaves the list, so the head is always the next one,
  // even when a clean-up deletes a sibling.
  while (!List_IsEmpty(&job->children)) Job_Delete(Job_FromNode(List_Head(&job->children)));
  Mem_Free(job);
}

void JobLib_ExecuteUpdateJobs(float dt) {
  CreateManagers();
  ExecuteTree(JobLib_pUpdateMgr, dt);
}

void JobLib_ExecuteRenderJobs(float dt) {
  CreateManagers();
  ExecuteTree(JobLib_pRenderMgr, dt);
}

void JobLib_ExecuteJob(Job* job, float dt) {
  if (job == nullptr) return;
  CreateManagers();
  if (JobLib_pActiveMgr == nullptr) JobLib_pActiveMgr = JobLib_pUpdateMgr;
  if (JobLib_pActiveMgr != nullptr) RunJob(job, dt);
}

void JobLib_Flush() {
  JobMgr* update = JobLib_pUpdateMgr;
  JobMgr* render = JobLib_pRenderMgr;
  JobLib_pUpdateMgr = nullptr;
  JobLib_pRenderMgr = nullptr;
  // The active pointer would dangle: the next job starts new managers.
  JobLib_pActiveMgr = nullptr;
  if (update != nullptr) JobMgr_Delete(update);
  if (render != nullptr) JobMgr_Delete(render);
}

void JobLib_ManagerDeleted(const JobMgr* mgr) { ForgetOwner(mgr); }
