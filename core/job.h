// Job trees: all game work runs inside jobs.
//
// A job is a node of the update tree or the render tree. The frame body runs
// the update tree with the frame time and then the render tree with 0; each
// job's update runs, then its children in list order. A job has an update and
// a clean-up function, a priority, children, a sleep time and flags. Jobs are
// created as children of the job running at the time, in the tree whose pass
// is under way; between passes they go to the top list of the tree run last.
// Among siblings of equal priority the newest runs first.
//
// A job may delete itself, a sibling, its parent or any other job during a
// pass: every walk over a list of jobs steps past the deleted ones.
#pragma once

#include <cstddef>

#include "core/node.h"
#include "host/types.h"

constexpr u32 JOB_FLAG_SLEEPING = 0x10000;       // the update waits until sleep runs out
constexpr u32 JOB_FLAG_WOKEN = 0x20000;          // sleep ran out this pass
constexpr u32 JOB_FLAG_SKIP_CHILDREN = 0x40000;  // the children do not run
constexpr int JOB_DEFAULT_PRIORITY = 2000;

struct Job;
// An update or clean-up function; it may replace the job's update and clean.
using JobFunc = void (*)(Job* job, void* data);

// The header of a job; its data block follows directly and is 64-byte aligned
// like the header.
struct alignas(64) Job {
  Node_t link;        // place among its siblings
  JobFunc update;     // once per pass of its tree
  JobFunc clean;      // once, when the job is deleted; may be null
  Job* parent;        // null for a top-level job
  void* data;         // the block behind the header, or null (size 0)
  int priority;       // ordering among siblings, read when the job is inserted
  float lastDt;       // the dt of the last pass
  float sleep;        // seconds left to sleep
  u32 flags;          // JOB_FLAG_*
  List_t children;    // in priority order
  u32 ticks;          // ticks of the last pass: this job's update and its children
};

static_assert(offsetof(Job, link) == 0, "a job is found from its link");
static_assert(sizeof(Job) % 64 == 0, "the data block behind the header is 64-byte aligned");

struct JobMgr;
extern JobMgr* JobLib_pUpdateMgr;
extern JobMgr* JobLib_pRenderMgr;
extern JobMgr* JobLib_pActiveMgr;  // the manager being run, or the one run last

// A new job of `size` bytes of data, added to the active manager (a child of
// its running job, or at the top) with priority 2000. Creates the managers
// when missing. Null when the heap has no room; nothing is added then.
Job* Job__New(JobFunc update, int size);

// Unlinks the job, runs its clean-up, deletes its children in list order and
// frees it.
void Job_Delete(Job* job);

// Run the update or the render tree: each top-level job in list order.
void JobLib_ExecuteUpdateJobs(float dt);
void JobLib_ExecuteRenderJobs(float dt);
// Runs one job and its children.
void JobLib_ExecuteJob(Job* job, float dt);

// Deletes both managers and all their jobs; the next job created starts new
// managers.
void JobLib_Flush();

// Called by JobMgr_Delete: a pass walking that manager's top list stops.
void JobLib_ManagerDeleted(const JobMgr* mgr);

// The job of a list node.
inline Job* Job_FromNode(Node_t* node) { return reinterpret_cast<Job*>(node); }
