// A written dataset in the game's database, as the database holds a loaded
// file: fixed up with the characters' fix-ups and found by DB_Get* and
// DB_Callback until the object goes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "character/datasetfixups.h"
#include "core/database.h"
#include "core/dataset.h"
#include "core/db.h"
#include "core/db_fix.h"
#include "core/node.h"
#include "core/snipheap.h"

namespace animtest {

class DatabaseDataset {
 public:
  DatabaseDataset(const std::vector<u8>& image, const char* name) {
    Character_InstallDatasetFixers();
    DB_New(Dataset_Fixup, Dataset_Fixdown);
    mImage = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(image.size()), ALIGN_128));
    std::memcpy(mImage, image.data(), image.size());
    mDataset = Dataset_New();
    EXPECT_TRUE(Dataset_NewROM(mDataset, mImage, static_cast<u32>(image.size()), name));
    Dataset_Fixup(mDataset, nullptr);
    mEntry = DatabaseEntry_New(0, DB_ENTRY_DATASET, mDataset, name);
    List_AddTail(&DB_pDB->mpDatabase->entries, &mEntry->link);
  }
  ~DatabaseDataset() {
    Node_Remove(&mEntry->link);
    Mem_Free(mEntry);
    Dataset_Delete(mDataset);  // frees the image it took
  }
  DatabaseDataset(const DatabaseDataset&) = delete;
  DatabaseDataset& operator=(const DatabaseDataset&) = delete;

  Dataset* Get() const { return mDataset; }

 private:
  u8* mImage;
  Dataset* mDataset;
  DatabaseEntry* mEntry;
};

}  // namespace animtest
