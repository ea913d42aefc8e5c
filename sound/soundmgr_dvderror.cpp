// Reporting of the disc read failures the sound layer detects. The first
// failure of a run of them calls the game's handler with the drive's status
// (learnt through a zero-length read of "system.cnf", which makes the drive
// report its state); the end of the failure of that kind calls it with 0.
// Reports made while the update walks an emitter table are called after the
// walk.
#include "core/contentmgr.h"
#include "core/sniphash.h"
#include "host/dvd.h"
#include "sound/soundmgr.h"

namespace Halvoran::Sound {

namespace {

DVDFileInfo myFile;
int myFileCreated = 0;
bool myFileOpen = false;  // whether the open of myFile succeeded (there may be no such file)
alignas(32) u8 myProbeBuffer[32];

// The probe's completion: the read only makes the drive report.
void DVDReadCallback(s32, DVDFileInfo*) {}

}  // namespace

void SoundMgr::SetDVDErrorCB(DVDErrorCallback callback, void* context) {
  mpDVDErrorCB = callback;
  mpDVDErrorContext = context;
}

void SoundMgr::WalkEmitters(HashTab* table, void (*fn)(HashTab*, u32, void*, void*), void* user) {
  ++mnWalks;
  HashTab_Call(table, fn, user);
  if (--mnWalks > 0) return;
  // The calls wait in their order; one may report again, which is then
  // called at once.
  const int count = mnDeferredDVDErrors;
  s32 statuses[kMaxDeferredDVDErrors];
  for (int i = 0; i < count; ++i) statuses[i] = maDeferredDVDErrors[i];
  mnDeferredDVDErrors = 0;
  for (int i = 0; i < count; ++i) {
    if (mpDVDErrorCB != nullptr) mpDVDErrorCB(statuses[i], mpDVDErrorContext);
  }
}

void SoundMgr::ReportDVDError(s32 status) {
  if (mpDVDErrorCB == nullptr) return;
  if (mnWalks == 0) {
    mpDVDErrorCB(status, mpDVDErrorContext);
    return;
  }
  // A call and its end alternate, so the few places suffice; past them the
  // last place takes the newest state.
  const int at = mnDeferredDVDErrors < kMaxDeferredDVDErrors ? mnDeferredDVDErrors++ : kMaxDeferredDVDErrors - 1;
  maDeferredDVDErrors[at] = status;
}

void SoundMgr::CallDVDError(int kind) {
  if (myFileCreated == 0) {
    myFileCreated = 1;
    myFileOpen = DVDOpen("system.cnf", &myFile) != 0;
    if (myFileOpen) DVDReadAsyncPrio(&myFile, myProbeBuffer, 0, 0, DVDReadCallback, 2);
  }
  const s32 status = DVDGetDriveStatus();
  ContentMgr::mErrorCode = status;
  if (mvDVDErrorKind != kDiscErrorNone) return;
  ReportDVDError(status);
  mvDVDErrorKind = kind;
}

void SoundMgr::CancelDVDError(int kind) {
  if (kind != mvDVDErrorKind || kind == kDiscErrorNone) return;
  ContentMgr::mErrorCode = 0;
  if (myFileOpen) {
    // A probe still waiting in the drive is taken back before its file
    // record is closed and used again.
    host::DVDWithdrawRead(&myFile);
    DVDClose(&myFile);
  }
  myFileOpen = false;
  myFileCreated = 0;
  ReportDVDError(0);
  mvDVDErrorKind = kDiscErrorNone;
}

}  // namespace Halvoran::Sound
