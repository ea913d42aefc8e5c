// Writes binary archetype files (format in entity/archetypefile.h) from the
// archetypes the archetype manager holds, for example after reading the text
// form: every parameter block as decoded, every list once (later uses refer
// to it by index), and every renamed archetype once more under its old name,
// since the binary form has no renames.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/types.h"

struct Archetype;
struct ComponentListHeader;

namespace discwriter {

class ArchetypeFileWriter {
 public:
  ArchetypeFileWriter();

  // One section of every archetype the manager holds, and of the renamed
  // ones under their old names. Returns how many records were written.
  int AddLoadedArchetypes();
  // One section of the given archetypes, each stored under its own name id.
  void AddSection(const std::vector<const Archetype*>& archetypes);

  const std::vector<u8>& Bytes() const { return mBytes; }
  // Writes the file; false (with a message) when it cannot be written.
  bool WriteTo(const std::string& path) const;

 private:
  void AddArchetype(const Archetype& a, u32 nameId);
  void AddListReference(const ComponentListHeader* list, u32 rowSize);
  void Put(const void* data, size_t size);
  void PutU32(u32 v);

  std::vector<u8> mBytes;
  std::map<const ComponentListHeader*, int> mListIndex;  // lists written so far
  int mnLists = 0;
};

}  // namespace discwriter
