// NPCs use interaction points (a lever, a bench) through the AI's
// interaction hooks: the "interact" component of the container the plan
// names by id, looked up anew at every use so that a container that went
// is simply not found.
#pragma once

void Game_InstallAiInteractHooks();
