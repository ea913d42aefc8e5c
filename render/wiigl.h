// The OpenGL-like drawing layer over the console's graphics library: start-up
// and the end of each frame.
//
// The layer proper (GX over OpenGL, the frame buffers, the window or the
// headless output) is built with rendering. Until then start-up lays the
// layer's two heaps, so that memory is shared out as it will be, and the swap
// has no picture to hand over: it only waits for the display's retrace.
#pragma once

struct Heap;

// Starts the layer: its heaps "WiiGL1" (in the current heap) and "WiiGL2" (in
// the second memory area). Called once by the boot after the platform layer.
void wiiglInit();

// Ends the frame and hands it to the video output; homeMenuOpen is true while
// the Home Button Menu is on screen. Called once per pass of the run loop.
void wiiglSwapBuffers(bool homeMenuOpen);

// The layer's heaps; null before wiiglInit.
Heap* wiigl_Heap1();
Heap* wiigl_Heap2();
