// The content manager over the console's disc library. It comes with the file
// layer; what is here is the count of reads in flight that the run loop clears
// once the disc check of a reset has finished.
#pragma once

class DVDContentMgr {
 public:
  static int mReadsInProgress;  // reads issued and not yet called back
};
