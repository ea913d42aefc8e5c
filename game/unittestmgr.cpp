/*
 * Keeps a table of live game roots that fills and empties itself: the base constructor appends the
 * object and the destructor takes it out. Sorting, indexed access and the search by name share
 * that table and its count. Destroying a root or sorting can move entries, so an index holds only
 * until then.
 */
#include "game/unittestmgr.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "host/os.h"

// Both are initialised statically, before the constructor of any global root runs and appends to
// them.
UnittestRoot* gapUnittests[kMaxUnittests] = {};
u32 gnUnittests = 0;

namespace {

constexpr char kNoName[] = "noname";
// Names are compared folded to lower case in buffers of this size.
constexpr size_t kFoldBytes = 512;

// Copies `text` folded to lower case; false when it does not fit.
bool Fold(const char* text, char (&out)[kFoldBytes]) {
  const size_t length = std::strlen(text);
  if (length >= kFoldBytes) return false;
  // The bound includes the terminator; the cast keeps negative chars out of tolower, which is
  // undefined for them.
  for (size_t i = 0; i <= length; ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  return true;
}

}  // namespace

UnittestRoot::UnittestRoot() {
  std::memcpy(mName, kNoName, sizeof kNoName);
  // Writing past the table would overwrite the count and whatever follows it.
  if (gnUnittests >= kMaxUnittests) {
    OSReport("UnittestRoot: the registry holds %u game roots already; this one is not registered\n", kMaxUnittests);
    return;
  }
  gapUnittests[gnUnittests++] = this;
}

UnittestRoot::~UnittestRoot() {
  for (u32 i = 0; i < gnUnittests; ++i) {
    if (gapUnittests[i] != this) continue;
    // Lowered first, the count is the last entry's index: with 5 roots, removing entry 1 moves
    // entry 4 there and clears slot 4. An unregistered root never gets here.
    --gnUnittests;
    gapUnittests[i] = gapUnittests[gnUnittests];
    gapUnittests[gnUnittests] = nullptr;
    return;
  }
}

CamGame* UnittestRoot::GetCamera() { return nullptr; }

int UnittestRoot::IsDone() { return 0; }

bool UnittestRoot::SetName(const char* name) {
  if (name == nullptr) name = kNoName;
  const size_t length = std::strlen(name);
  if (length >= kNameBytes) {
    OSReport("UnittestRoot::SetName: the name \"%.32s...\" is %zu characters long; at most %u are kept, so it is "
             "refused\n",
             name, length, kNameBytes - 1);
    return false;
  }
  std::memcpy(mName, name, length + 1);
  return true;
}

int UnittestRoot_Cmp(const void* a, const void* b) {
  const UnittestRoot* left = *static_cast<UnittestRoot* const*>(a);
  // qsort passes the addresses of table slots, hence the extra dereference.
  const UnittestRoot* right = *static_cast<UnittestRoot* const*>(b);
  return std::strcmp(left->Name(), right->Name());
}

void UnittestMgr_Sort() { std::qsort(gapUnittests, gnUnittests, sizeof gapUnittests[0], UnittestRoot_Cmp); }

u32 UnittestMgr_NumEntries() { return gnUnittests; }

UnittestRoot* UnittestMgr_Entry(u32 index) { return index < gnUnittests ? gapUnittests[index] : nullptr; }

UnittestRoot* UnittestMgr_FindName(const char* name, u32* index) {
  char wanted[kFoldBytes];
  if (name == nullptr || !Fold(name, wanted)) return nullptr;
  for (u32 i = 0; i < gnUnittests; ++i) {
    char candidate[kFoldBytes];
    // Root names are shorter than their 128-byte array: they always fit.
    Fold(gapUnittests[i]->Name(), candidate);
    // A partial name is enough, so the sort order decides which of several matches wins.
    if (std::strstr(candidate, wanted) == nullptr) continue;
    if (index != nullptr) *index = i;
    return gapUnittests[i];
  }
  return nullptr;
}
