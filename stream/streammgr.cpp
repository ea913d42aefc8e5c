#include "stream/streammgr.h"

StreamMgr* StreamMgr::mpMgr = nullptr;

void StreamMgr::Destroy() { mpMgr = nullptr; }
