#include "game/gameroot.h"

#include "core/job.h"

void Game_New(Job* job, void*) {
  job->update = Game_Load;
  job->clean = Game_Clean;
}

void Game_Load(Job*, void*) {}

void Game_Clean(Job*, void*) {}
