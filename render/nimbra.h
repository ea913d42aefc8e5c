// The renderer core's frame. Built with rendering; until then there is no ring
// vertex heap to empty.
//
// STANDIN for the renderer core (its vertex heap and scenes).
#pragma once

// Per-frame update of the renderer core: empties the previous frame's ring
// vertex heap. Called by the frame body before the job trees.
void Nimbra_Update(float dt);
