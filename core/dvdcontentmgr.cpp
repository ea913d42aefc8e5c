#include "core/dvdcontentmgr.h"

int DVDContentMgr::mReadsInProgress = 0;
