/*
 * Keeps one tree's top-level jobs in priority order and places a new job by which job is running,
 * or at the top between jobs.
 */
#include "core/jobmgr.h"

#include "core/job.h"
#include "core/snipheap.h"

JobMgr* JobMgr_New() {
  auto* mgr = static_cast<JobMgr*>(_Mem_Alloc(sizeof(JobMgr)));
  if (mgr == nullptr) return nullptr;
  mgr->current = nullptr;
  List_Init(&mgr->jobs);
  return mgr;
}

void JobMgr_Delete(JobMgr* mgr) {
  if (mgr == nullptr) return;
  // Comes before the deletions: a pass still walking this list is told to stop and won't read the
  // freed manager.
  JobLib_ManagerDeleted(mgr);
  while (!List_IsEmpty(&mgr->jobs)) Job_Delete(Job_FromNode(List_Head(&mgr->jobs)));
  Mem_Free(mgr);
}

List_t* JobMgr_Jobs(JobMgr* mgr) { return &mgr->jobs; }

Job* JobMgr_Current(const JobMgr* mgr) { return mgr->current; }

void JobMgr_SetCurrent(JobMgr* mgr, Job* job) { mgr->current = job; }

void JobMgr_Add(JobMgr* mgr, Job* job) {
  Job* running = mgr->current;
  List_t* list = running != nullptr ? &running->children : &mgr->jobs;
  Node_t* node = List_Head(list);
  while (node->next != nullptr && Job_FromNode(node)->priority < job->priority) node = node->next;
  Node_InsertBefore(node, &job->link);
  job->parent = running;
}
