#include "stream/iopstreamer.h"

IopStreamer* IopStreamer::GetStreamMgrQueue() { return nullptr; }

void IopStreamer::AddRequest(WiiFile*, u32, u32, u32, void*, void (*)(void*), void*, int) {}
