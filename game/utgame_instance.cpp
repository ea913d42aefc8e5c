// The program's one game world root, registered during static initialisation
// as "Game Unittest": the game root job creates it once the start-up files
// are in.
#include "game/utgame.h"

UTGame gtheUTGame;
