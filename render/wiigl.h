// The graphics layer's start-up and end of frame, as the boot and the run
// loop call them. The layer itself is render/gl/gl.h.
#pragma once

struct Heap;

// Starts the layer: its heaps "WiiGL1" (828160 bytes in the current heap) and
// "WiiGL2" (5312768 bytes in the second memory area), the frame buffers and
// the video output, then every group of the state block. Called once by the
// boot after the platform layer.
void wiiglInit();

// Ends the frame and hands it to the video output. drawn is true when
// something was drawn outside the layer this frame (the Home Button Menu is
// on screen), false when the frame is the layer's own. Called once per pass
// of the run loop.
void wiiglSwapBuffers(bool drawn);

// The layer's heaps; null before wiiglInit.
Heap* wiigl_Heap1();
Heap* wiigl_Heap2();
