// The manager of one job tree: its top-level jobs and the job running now.
#pragma once

#include "core/node.h"

struct Job;

struct JobMgr {
  Job* current;  // the running job; null between jobs
  List_t jobs;   // the top-level jobs
};

// A manager with no jobs; null when the heap has no room.
JobMgr* JobMgr_New();
// Deletes every top-level job, then the manager.
void JobMgr_Delete(JobMgr* mgr);

List_t* JobMgr_Jobs(JobMgr* mgr);
Job* JobMgr_Current(const JobMgr* mgr);
void JobMgr_SetCurrent(JobMgr* mgr, Job* job);

// Inserts the job among the running job's children, or in the top list when no
// job runs: before the first job of greater or equal priority, so that among
// equal priorities the newest comes first.
void JobMgr_Add(JobMgr* mgr, Job* job);
