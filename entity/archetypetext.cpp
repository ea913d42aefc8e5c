// The text form of the archetype file, read row by row:
//
//   <renaming> <rename from="old" to="new"/> </renaming>
//   <archetypes>
//     <archetype name="lamp" parent="light" persistent="no" updatescript="f">
//       <component name="glow" type="timer">
//         <float name="period" value="2.5"/>
//         <list name="targets"> <item value="a"/> </list>
//         <multilist name="rows" numlists="2" numitems="3">
//           <mllist type="float"> <mlitem value="1"/> ... </mllist>
//           <mllist type="crc32"> <mlitem value="a"/> <mlitem value="0xCC490E68"/> </mllist>
//         </multilist>
//       </component>
//     </archetype>
//   </archetypes>
//
// A field known only by its id is named by the id: "0x" and eight
// hexadecimal digits (name="0x19FCBD54"). A crc32 item of a multilist takes a
// name, whose CRC-32 goes into the table, or an id that has no name, written
// the same way; an item that starts with "0x" or "0X" but is not exactly
// eight hexadecimal digits after it is reported and the cell left 0.
//
// The parser keeps what is open (archetype, component, list, multilist) and
// does not check the nesting beyond that. Every limit of the data (16
// components, 20 list items, 256 shared lists, the cells of a multilist, 32
// renames) drops the excess with a message naming the file and the line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/crc32.h"
#include "core/reversecrc32mgr.h"
#include "core/xmlparse.h"
#include "entity/archetypes.h"
#include "host/os.h"

namespace {

enum Keyword : int {
  kRenaming = 0,
  kRename = 1,
  kRenamingEnd = 2,
  kArchetypes = 3,
  kArchetype = 4,
  kComponent = 5,
  kFloat = 6,
  kBool = 7,
  kCrc32 = 8,
  kInt = 9,
  kColor = 10,
  kList = 11,
  kItem = 12,
  kListEnd = 13,
  kMultilist = 14,
  kMlList = 15,
  kMlItem = 16,
  kMlListEnd = 17,
  kMultilistEnd = 18,
  kMarkPos = 19,
  kMarkMtx = 20,
  kBoundBox = 21,
  kVector = 22,
  kString32 = 23,
  kTexture = 24,
  kComponentEnd = 25,
  kArchetypeEnd = 26,
  kArchetypesEnd = 27,
};

const XMLKeyword aKeywords[] = {
    {kRenaming, "renaming"},     {kRename, "rename"},       {kRenamingEnd, "/renaming"},
    {kArchetypes, "archetypes"}, {kArchetype, "archetype"}, {kComponent, "component"},
    {kFloat, "float"},           {kBool, "bool"},           {kCrc32, "crc32"},
    {kInt, "int"},               {kColor, "color"},         {kList, "list"},
    {kItem, "item"},             {kListEnd, "/list"},       {kMultilist, "multilist"},
    {kMlList, "mllist"},         {kMlItem, "mlitem"},       {kMlListEnd, "/mllist"},
    {kMultilistEnd, "/multilist"}, {kMarkPos, "markpos"},   {kMarkMtx, "markmtx"},
    {kBoundBox, "boundbox"},     {kVector, "vector"},       {kString32, "string32"},
    {kTexture, "texture"},       {kComponentEnd, "/component"}, {kArchetypeEnd, "/archetype"},
    {kArchetypesEnd, "/archetypes"}, {XML_ID_END, nullptr},
};
static_assert(sizeof aKeywords / sizeof aKeywords[0] == 29);

constexpr u32 kColumnFloat = Halvoran::Crc32("float").Value();
constexpr u32 kColumnCrc32 = Halvoran::Crc32("crc32").Value();
static_assert(kColumnFloat == 0xC9A55E95u && kColumnCrc32 == 0xAFABD35Eu);

constexpr float kDegToRad = 0.017453292f;

bool IsFieldRow(int id) {
  return (id >= kFloat && id <= kList) || id == kMultilist || (id >= kMarkPos && id <= kTexture);
}

// The state of one open multilist.
struct XmlMultilist {
  int column;
  int row;
  u32 columnType;
  ComponentListHeader* table;
  int numlists;
  int numitems;
  char name[256];
  // The field that receives the table when it closes.
  u8* block;
  const ComponentStructDescEntry* entry;
  bool reportedOutside;
};

class TextParser {
 public:
  TextParser(const char* fileName) : mFile(fileName ? fileName : "(archetype text)") {}

  int Run(const char* text, int length);

 private:
  void Row(int id);
  void RowOf(int id);
  void OpenArchetype();
  void CloseArchetype();
  void OpenComponent();
  void RememberComponent(const char* name, const char* type);
  void CloseComponent();
  void FieldRow(int id);
  void ReadValue(int keyword, const ComponentStructDescEntry& e, u8* block);
  void OpenList(const ComponentStructDescEntry& e, u8* block);
  void AddItem();
  void CloseList();
  void OpenMultilist(const ComponentStructDescEntry& e, u8* block);
  void MultilistItem();
  void CloseMultilist();

  template <size_t N>
  bool Text(const char* key, char (&out)[N]) {
    return XML_Tag1z(&mReader, key, out, true) != 0;
  }
  void Warn(const char* what) { OSReport("ArchetypeMgr: %s: line %d: %s\n", mFile, mReader.line, what); }
  void WarnUnclosed(const char* format) {
    char what[sizeof mFullName + 128];
    std::snprintf(what, sizeof what, format, mFullName);
    Warn(what);
  }

  const char* mFile;
  XML mReader;
  int mnAdded = 0;

  Archetype* mpArchetype = nullptr;
  char mFullName[2 * XML_VALUE_SIZE];

  ArchetypeComponent* mpComponent = nullptr;
  const ComponentSchema* mpSchema = nullptr;  // of the open component's own type
  char mComponentName[XML_VALUE_SIZE];        // the open component's name and type, for messages
  char mComponentType[XML_VALUE_SIZE];

  ComponentListHeader* mpList = nullptr;
  u8* mpListBlock = nullptr;
  const ComponentStructDescEntry* mpListEntry = nullptr;
  bool mbListFullReported = false;

  XmlMultilist mMultilist{};
  bool mbMultilistOpen = false;
};

int TextParser::Run(const char* text, int length) {
  XML_Init(&mReader, 1.0f, text, length);
  while (!mReader.end) {
    XML_GetRow(&mReader, aKeywords);
    if (mReader.row[0] == '\0' && mReader.end) break;
    Row(mReader.rowId);
  }
  if (mpArchetype != nullptr) {
    Warn("the file ends inside an archetype, which is dropped");
    CloseComponent();
    ArchetypeMgr::FreeArchetype(mpArchetype);
    mpArchetype = nullptr;
  }
  if (mReader.overflow) {
    OSReport("ArchetypeMgr: %s: line %d: a row or value is longer than the reader's buffers and was cut\n", mFile,
             mReader.overflowLine);
  }
  if (mReader.unfit) {
    OSReport("ArchetypeMgr: %s: line %d: the number of %s does not fit its field (out of range or not finite) and "
             "was left out\n",
             mFile, mReader.unfitLine, mReader.unfitKey);
  }
  return mnAdded;
}

void TextParser::Row(int id) {
  // An archetype or component row while one is still open means its closing
  // rows are missing: without closing it here, the next archetype's components
  // would be read into the open one and the next archetype would not exist.
  if (id == kArchetype && mpArchetype != nullptr) {
    WarnUnclosed("an archetype opens inside the archetype %s, whose closing row is missing: it ends here");
    CloseArchetype();
  }
  if (id == kComponent && mpComponent != nullptr) {
    WarnUnclosed("a component opens inside a component of the archetype %s, whose closing row is missing: it ends here");
    CloseComponent();
  }
  const bool archetypeOpen = mpArchetype != nullptr;
  const bool componentOpen = mpComponent != nullptr;
  const bool listOpen = mpList != nullptr;
  const bool multilistOpen = mbMultilistOpen;
  RowOf(id);
  // A row that opens and closes itself (<archetype name="x"/>) closes what it
  // opened at once.
  if (mReader.opens == 0 || mReader.closes < mReader.opens) return;
  if (id == kArchetype && !archetypeOpen) CloseArchetype();
  if (id == kComponent && !componentOpen) CloseComponent();
  if (id == kMlList && mbMultilistOpen) ++mMultilist.column;
  if (IsFieldRow(id)) {
    if (!listOpen) CloseList();
    if (!multilistOpen) CloseMultilist();
  }
}

void TextParser::RowOf(int id) {
  switch (id) {
    case kRenaming:
    case kRenamingEnd:
    case kArchetypes:
      return;
    case kRename: {
      ArchetypeMgr* mgr = ArchetypeMgr::mpMgr;
      if (mgr->mnRenames >= ArchetypeMgr::kMaxRenames) {
        Warn("more than 32 renames; this one is ignored");
        return;
      }
      char from[XML_VALUE_SIZE];
      char to[XML_VALUE_SIZE];
      Text("from", from);
      Text("to", to);
      mgr->maRenames[mgr->mnRenames++] = {Halvoran::Crc32(from).Value(), Halvoran::Crc32(to).Value()};
      return;
    }
    case kArchetype: OpenArchetype(); return;
    case kComponent: OpenComponent(); return;
    case kItem: AddItem(); return;
    case kListEnd: CloseList(); return;
    case kMlList:
      if (mbMultilistOpen) {
        char type[XML_VALUE_SIZE];
        Text("type", type);
        mMultilist.row = 0;
        mMultilist.columnType = Halvoran::Crc32(type).Value();
      }
      return;
    case kMlItem: MultilistItem(); return;
    case kMlListEnd:
      if (mbMultilistOpen) ++mMultilist.column;
      return;
    case kMultilistEnd: CloseMultilist(); return;
    case kComponentEnd: CloseComponent(); return;
    case kArchetypeEnd: CloseArchetype(); return;
    default:
      if (IsFieldRow(id)) {
        FieldRow(id);
      } else {
        XML_SkipSection(&mReader);  // "/archetypes" and rows of no keyword
      }
      return;
  }
}

void TextParser::OpenArchetype() {
  if (mpArchetype != nullptr) return;
  Archetype* a = ArchetypeMgr::NewArchetype();
  if (a == nullptr) {
    Warn("no memory for an archetype");
    return;
  }
  char name[XML_VALUE_SIZE];
  char parent[XML_VALUE_SIZE];
  Text("name", name);
  Text("parent", parent);
  if (parent[0] != '\0') {
    std::snprintf(mFullName, sizeof mFullName, "%s|%s", parent, name);
    if (const Archetype* p = ArchetypeMgr::Find(Halvoran::Crc32(parent).Value())) {
      a->deprecated = p->deprecated;
      a->persistent = p->persistent;
      a->globalSave = p->globalSave;
      a->updateScript = p->updateScript;
      a->eventScript = p->eventScript;
      const int n = p->numComponents;
      for (int i = 0; i < n && a->numComponents < kArchetypeMaxComponents; ++i) {
        const ArchetypeComponent* pc = p->components[i].get();
        const ComponentSchema* schema = ArchetypeMgr::FindSchema(pc->type);
        if (schema == nullptr) continue;
        ArchetypeComponent* c = ArchetypeMgr::NewComponent(pc->name, pc->type, schema->blockSize);
        if (c == nullptr) {
          Warn("no memory for an inherited component");
          break;
        }
        std::memcpy(c->params.get(), pc->params.get(), static_cast<size_t>(schema->blockSize));
        a->components[a->numComponents].set(c);
        a->numComponents = a->numComponents + 1;
      }
    }
  } else {
    std::snprintf(mFullName, sizeof mFullName, "%s", name);
  }

  int flag;
  if (XML_Tag1b(&mReader, "deprecated", &flag)) a->deprecated = static_cast<s8>(flag);
  if (XML_Tag1b(&mReader, "persistent", &flag)) a->persistent = static_cast<s8>(flag);
  if (XML_Tag1b(&mReader, "globalsave", &flag)) a->globalSave = static_cast<s8>(flag);
  char text[XML_VALUE_SIZE];
  if (Text("factory", text)) a->factory = Halvoran::Crc32(text).Value();
  if (Text("updatescript", text)) a->updateScript = Halvoran::Crc32(text).Value();
  if (Text("eventscript", text)) a->eventScript = Halvoran::Crc32(text).Value();
  if (auto* names = Halvoran::ReverseCrc32MgrSingleton::Instance()) names->Add(mFullName);
  mpArchetype = a;
}

void TextParser::CloseArchetype() {
  if (mpArchetype == nullptr) return;
  CloseComponent();
  mpArchetype->nameId = Halvoran::Crc32(mFullName).Value();
  ArchetypeMgr::Insert(mpArchetype);
  mpArchetype = nullptr;
  ++mnAdded;
}

void TextParser::OpenComponent() {
  if (mpArchetype == nullptr || mpComponent != nullptr) return;
  char name[XML_VALUE_SIZE];
  char type[XML_VALUE_SIZE];
  Text("name", name);
  Text("type", type);
  const u32 typeId = Halvoran::Crc32(type).Value();
  const ComponentSchema* schema = ArchetypeMgr::FindSchema(typeId);
  if (schema == nullptr) return;  // a type without a schema: its rows are skipped
  const u32 nameId = Halvoran::Crc32(name).Value();
  Archetype* a = mpArchetype;
  const int n = a->numComponents;
  for (int i = 0; i < n; ++i) {
    ArchetypeComponent* c = a->components[i].get();
    if (c->name != nameId) continue;
    // An inherited component keeps its type; its fields are read by the
    // schema of that type, which is the one its block was made for.
    if (c->type != typeId) {
      Warn("a component overrides an inherited one of another type; the inherited type stays");
      schema = ArchetypeMgr::FindSchema(c->type);
      if (schema == nullptr) return;
    }
    mpComponent = c;
    mpSchema = schema;
    char inherited[32];
    std::snprintf(inherited, sizeof inherited, "0x%08x, inherited", c->type.get());
    RememberComponent(name, c->type != typeId ? inherited : type);
    return;
  }
  if (n >= kArchetypeMaxComponents) {
    Warn("more than 16 components in an archetype; this one is ignored");
    return;
  }
  ArchetypeComponent* c = ArchetypeMgr::NewComponent(nameId, typeId, schema->blockSize);
  if (c == nullptr) {
    Warn("no memory for a component");
    return;
  }
  a->components[n].set(c);
  a->numComponents = n + 1;
  mpComponent = c;
  mpSchema = schema;
  RememberComponent(name, type);
}

void TextParser::RememberComponent(const char* name, const char* type) {
  std::snprintf(mComponentName, sizeof mComponentName, "%s", name);
  std::snprintf(mComponentType, sizeof mComponentType, "%s", type);
}

void TextParser::CloseComponent() {
  // A list or multilist left open goes to its field as its closing row would.
  CloseList();
  CloseMultilist();
  mpComponent = nullptr;
  mpSchema = nullptr;
}

// Text that starts as an id does: "0x" or "0X".
static bool WrittenAsId(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// An id written as "0x" and exactly eight hexadecimal digits (either case):
// true with its value, false for any other text.
static bool HexId(const char* text, u32* id) {
  if (!WrittenAsId(text)) return false;
  u32 value = 0;
  int digits = 0;
  for (const char* p = text + 2; *p != '\0'; ++p, ++digits) {
    const char c = *p;
    u32 v;
    if (c >= '0' && c <= '9') {
      v = static_cast<u32>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v = static_cast<u32>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      v = static_cast<u32>(c - 'A' + 10);
    } else {
      return false;
    }
    if (digits == 8) return false;
    value = value << 4 | v;
  }
  if (digits != 8) return false;
  *id = value;
  return true;
}

// A field's name id: the CRC-32 of its name, or, for a field known only by
// its id, the id itself written as "0x" and eight hexadecimal digits.
static u32 FieldNameId(const char* name) {
  u32 id;
  return HexId(name, &id) ? id : Halvoran::Crc32(name).Value();
}

void TextParser::FieldRow(int id) {
  if (mpComponent == nullptr || mpSchema == nullptr) return;
  char name[XML_VALUE_SIZE];
  Text("name", name);
  const u32 nameId = FieldNameId(name);
  const ComponentStructDescEntry* e = nullptr;
  for (int i = 0; i < mpSchema->numEntries; ++i) {
    if (mpSchema->desc[i].name == nameId) {
      e = &mpSchema->desc[i];
      break;
    }
  }
  if (e == nullptr) {
    // A misspelt field would otherwise leave its value at the archetype's
    // default without a word (a spawner's createmessage lost, say).
    OSReport("ArchetypeMgr: %s: line %d: archetype %s, component %s (type %s): the component has no field \"%s\"; "
             "the row is skipped\n",
             mFile, mReader.line, mFullName, mComponentName, mComponentType, name);
    return;
  }
  u8* block = mpComponent->params.get();
  switch (e->kind) {
    case FieldList:
    case FieldConvertedList:
      if (mpList == nullptr) OpenList(*e, block);
      return;
    case FieldTable:
      if (!mbMultilistOpen) OpenMultilist(*e, block);
      return;
    default: ReadValue(id, *e, block); return;
  }
}

void TextParser::ReadValue(int keyword, const ComponentStructDescEntry& e, u8* block) {
  XML* x = &mReader;
  auto* word = reinterpret_cast<be_u32*>(block + e.offset);
  auto* floats = reinterpret_cast<be_f32*>(block + e.offset);
  float f[4] = {};
  int i[4] = {};
  switch (e.kind) {
    case FieldWord:
      switch (keyword) {
        case kInt:
          XML_Tag1i(x, "value", &i[0]);
          *word = static_cast<u32>(i[0]);
          break;
        case kCrc32:
        case kTexture: {
          char text[XML_VALUE_SIZE];
          Text("value", text);
          *word = Halvoran::Crc32(text).Value();
          break;
        }
        case kColor:
          XML_Tag4i(x, "value", &i[0], &i[1], &i[2], &i[3]);
          *word = static_cast<u32>(i[0]) + static_cast<u32>(i[1]) * 256u + static_cast<u32>(i[2]) * 65536u +
                  static_cast<u32>(i[3]) * 16777216u;
          break;
        default:
          XML_Tag1b(x, "value", &i[0]);
          *word = i[0] ? 1u : 0u;
          break;
      }
      return;
    case FieldVector:
      XML_Tag3f(x, "value", &f[0], &f[1], &f[2]);
      for (int k = 0; k < 3; ++k) floats[k] = f[k];
      return;
    case FieldString: {
      char text[XML_VALUE_SIZE];
      Text("value", text);
      const size_t length = strnlen(text, e.rowSize - 1);
      std::memcpy(block + e.offset, text, length);
      block[e.offset + length] = 0;
      return;
    }
    case FieldPosQuat:
      XML_Tag3f(x, "pos", &f[0], &f[1], &f[2]);
      for (int k = 0; k < 3; ++k) floats[k] = f[k];
      XML_Tag4f(x, "quat", &f[0], &f[1], &f[2], &f[3]);
      for (int k = 0; k < 4; ++k) floats[3 + k] = f[k];
      return;
    case FieldBoundBox:
      XML_Tag3f(x, "min", &f[0], &f[1], &f[2]);
      for (int k = 0; k < 3; ++k) floats[k] = f[k];
      XML_Tag3f(x, "max", &f[0], &f[1], &f[2]);
      for (int k = 0; k < 3; ++k) floats[3 + k] = f[k];
      return;
    case FieldFlag:
      XML_Tag1b(x, "value", &i[0]);
      *word = i[0] ? (*word | e.mask) : (*word & ~e.mask);
      return;
    case FieldAngle:
      XML_Tag1f(x, "value", &f[0]);
      floats[0] = f[0] * kDegToRad;
      return;
    case FieldCosAngle:
      XML_Tag1f(x, "value", &f[0]);
      floats[0] = std::cos(f[0] * kDegToRad);
      return;
    case FieldCosHalfAngle:
      XML_Tag1f(x, "value", &f[0]);
      floats[0] = std::cos(0.5f * f[0] * kDegToRad);
      return;
    case FieldColorRGB:
    case FieldColorRGBA: {
      XML_Tag4i(x, "value", &i[0], &i[1], &i[2], &i[3]);
      const int channels = e.kind == FieldColorRGB ? 3 : 4;
      for (int k = 0; k < channels; ++k) floats[k] = static_cast<float>(i[k]) / 255.0f;
      return;
    }
    default:  // FieldFloat0, FieldFloat, FieldFloat4 and kinds above 16: a float
      XML_Tag1f(x, "value", &f[0]);
      floats[0] = f[0];
      return;
  }
}

void TextParser::OpenList(const ComponentStructDescEntry& e, u8* block) {
  ComponentListHeader* list =
      ArchetypeMgr::AddSharedList(static_cast<u32>(sizeof(ComponentListHeader)) + 4u * ArchetypeMgr::kListCapacity);
  if (list == nullptr) {
    Warn("no room for another list; its items are ignored");
    return;
  }
  mpList = list;
  mpListBlock = block;
  mpListEntry = &e;
  mbListFullReported = false;
}

void TextParser::AddItem() {
  if (mpList == nullptr) return;
  const u32 count = mpList->count;
  if (count >= static_cast<u32>(ArchetypeMgr::kListCapacity)) {
    if (!mbListFullReported) Warn("a list holds more than 20 items; the rest are ignored");
    mbListFullReported = true;
    return;
  }
  char value[XML_VALUE_SIZE];
  Text("value", value);
  reinterpret_cast<be_u32*>(mpList->Items())[count] = Halvoran::Crc32(value).Value();
  mpList->count = count + 1;
}

void TextParser::CloseList() {
  if (mpList == nullptr) return;
  const ComponentStructDescEntry& e = *mpListEntry;
  if (e.kind == FieldConvertedList) {
    *reinterpret_cast<be_u32*>(mpListBlock + e.offset) = e.converter ? e.converter(mpList) : 0;
    ArchetypeMgr::RemoveSharedList(mpList);
  } else {
    reinterpret_cast<be_ref<ComponentListHeader>*>(mpListBlock + e.offset)->set(mpList);
  }
  mpList = nullptr;
  mpListBlock = nullptr;
  mpListEntry = nullptr;
}

void TextParser::OpenMultilist(const ComponentStructDescEntry& e, u8* block) {
  XmlMultilist& m = mMultilist;
  m = XmlMultilist{};
  Text("name", m.name);
  XML_Tag1i(&mReader, "numlists", &m.numlists);
  XML_Tag1i(&mReader, "numitems", &m.numitems);
  // A row of the table is numlists words; readers step by the schema's row size.
  if (m.numlists <= 0 || m.numitems < 0 || static_cast<u32>(m.numlists) * 4u != e.rowSize ||
      static_cast<s64>(m.numlists) * m.numitems + 1 > ArchetypeMgr::kMaxTableWords) {
    Warn("a multilist's numlists and numitems do not fit its field; it is ignored");
    return;
  }
  const u32 words = static_cast<u32>(m.numlists * m.numitems + 1);
  m.table = ArchetypeMgr::AddSharedList(words * 4u);
  if (m.table == nullptr) {
    Warn("no room for another multilist; it is ignored");
    return;
  }
  m.table->count = static_cast<u32>(m.numitems);
  m.block = block;
  m.entry = &e;
  mbMultilistOpen = true;
}

void TextParser::MultilistItem() {
  if (!mbMultilistOpen) return;
  XmlMultilist& m = mMultilist;
  if (m.column < m.numlists && m.row < m.numitems) {
    const int cell = 1 + m.column + m.row * m.numlists;  // word 0 is the count
    if (m.columnType == kColumnFloat) {
      float f;
      XML_Tag1f(&mReader, "value", &f);
      reinterpret_cast<be_f32*>(m.table)[cell] = f;
    } else if (m.columnType == kColumnCrc32) {
      // A name, or an id known by no name: "0x" and eight hexadecimal digits.
      char text[XML_VALUE_SIZE];
      Text("value", text);
      u32 id = 0;
      if (!WrittenAsId(text)) {
        id = Halvoran::Crc32(text).Value();
      } else if (!HexId(text, &id)) {
        Warn("a crc32 item written as an id is not \"0x\" and eight hexadecimal digits; it is left 0");
      }
      reinterpret_cast<be_u32*>(m.table)[cell] = id;
    }
  } else if (!m.reportedOutside) {
    Warn("a multilist item lies outside its numlists and numitems; ignored");
    m.reportedOutside = true;
  }
  ++m.row;
}

void TextParser::CloseMultilist() {
  if (!mbMultilistOpen) return;
  XmlMultilist& m = mMultilist;
  reinterpret_cast<be_ref<ComponentListHeader>*>(m.block + m.entry->offset)->set(m.table);
  mbMultilistOpen = false;
  m = XmlMultilist{};
}

}  // namespace

int ArchetypeMgr::ParseFile(const char* text, int length, const char* fileName) {
  if (mpMgr == nullptr || text == nullptr || length <= 0) return 0;
  // The reader holds several row buffers: too large for the stack of a job.
  auto* parser = static_cast<TextParser*>(_Mem_Alloc(sizeof(TextParser)));
  if (parser == nullptr) return 0;
  new (parser) TextParser(fileName);
  const int added = parser->Run(text, length);
  parser->~TextParser();
  Mem_Free(parser);
  return added;
}
