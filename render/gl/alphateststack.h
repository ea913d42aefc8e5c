// A small stack of alpha-test states, for draw callbacks that change the
// test and must leave it as they found it.
#pragma once

// Saves the alpha test (on or off, its function and reference) on a stack of
// four; 1, or 0 when the stack is full (the push is counted all the same, so
// each push keeps its pop).
int glAlphaTestPushEXT();
// Restores the last pushed state: 1, or 0 with nothing pushed (no change)
// or for a push that found the stack full.
int glAlphaTestPopEXT();
