// The HUD over the title's world.
//
// STANDIN for the title world's own start-up (its camera object's script,
// which the title states start): while the title world runs, the disc's
// global script function "hud_start" (when the disc has one) is called once
// to build the HUD over it. A mission's start-up script builds its own.
#pragma once

// Once a frame while the title world runs.
void InterfaceStandin_Frame();
// Forgets the HUD built for the world that goes.
void InterfaceStandin_Reset();
