// The texture manager: objects by name in a hash, name generation, binding,
// deletion and parameters.
#include "render/gl/texobj.h"

#include <cstring>
#include <initializer_list>

#include "core/crc32.h"
#include "core/sniphash.h"
#include "core/snipheap.h"
#include "host/os.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"

namespace {

// The layer's own 8 x 8 I8 image: white, so an unbound stage modulates by 1.
alignas(32) const u8 kDefaultImage[64] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                          255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                          255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                          255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                          255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

TextureObject_t MakeTemplate() {
  TextureObject_t t{};
  t.name = 0;
  t.image = kDefaultImage;
  t.format = GX_TF_I8;
  t.width = 8;
  t.height = 8;
  t.wrapS = GX_REPEAT;
  t.wrapT = GX_REPEAT;
  t.magFilter = GX_NEAR;
  t.minFilter = GX_NEAR;
  t.dirty = 1;
  return t;
}

void MarkStageChanged() { __gl.stages[__gl.activeStage].flags |= GL_STAGE_CHANGED; }

}  // namespace

// Filled at static initialisation, so no texture object may be made before then:
// _glTextureObject_New copies these bytes.
const TextureObject_t g_vDefaultTexObj_I8 = MakeTemplate();
HashTab* g_pTexHashTable = nullptr;

void _glTextureManager_Init() {
  __gl.textureNameCounter = 0;
  // The table is allocated from the current heap, so the layer's heap must be selected first.
  Mem_SetHeap(__gl.heap1);
  // A second call keeps the table and the objects in it; only missing ones are made.
  if (g_pTexHashTable == nullptr) g_pTexHashTable = HashTab_New(512);
  if (g_pTexHashTable == nullptr) OSPanic(__FILE__, __LINE__, "no memory in WiiGL1 for the texture hash");
  for (u32 name : {GL_TEXTURE_DEFAULT, GL_TEXTURE_FRAME_COPY, GL_TEXTURE_FRAME_HISTORY}) {
    if (_glTextureManager_Find(name) != nullptr) continue;
    TextureObject_t* obj = _glTextureObject_New(name);
    if (obj == nullptr) OSPanic(__FILE__, __LINE__, "no memory in WiiGL1 for texture object %u", name);
    if (name != GL_TEXTURE_DEFAULT) {
      // Full-frame copies; their images come with the frame-buffer effects.
      obj->format = GX_TF_RGBA8;
      obj->width = static_cast<u16>(wiigl_FbWidth());
      obj->height = static_cast<u16>(wiigl_EfbHeight());
    }
  }
  // Counting starts past the reserved names, although a generated name is a hash of the counter
  // and not the counter itself.
  __gl.textureNameCounter = GL_TEXTURE_FIRST_FREE;
  Mem_SetHeap(nullptr);
}

TextureObject_t* _glTextureManager_Find(u32 name) {
  return g_pTexHashTable != nullptr ? static_cast<TextureObject_t*>(HashTab_Find(g_pTexHashTable, name)) : nullptr;
}

TextureObject_t* _glTextureManager_GetTexObject_Default() { return _glTextureManager_Find(GL_TEXTURE_DEFAULT); }

namespace {

// The table's entries live in the layer's heap beside the table: an entry
// made while some other heap is current would go with that heap and leave the
// table pointing into freed memory.
void InsertInLayerHeap(u32 name, TextureObject_t* obj) {
  Mem_SetHeap(__gl.heap1);
  HashTab_Insert(g_pTexHashTable, name, obj);
  Mem_SetHeap(nullptr);
}

}  // namespace

void _glTextureManager_ReplaceData(u32 name, TextureObject_t* obj) { InsertInLayerHeap(name, obj); }

// The new object starts as a copy of the template, so it can be drawn with the white image before
// glTexImage2D gives it its own.
TextureObject_t* _glTextureObject_New(u32 name) {
  auto* obj = static_cast<TextureObject_t*>(Heap_AllocAlign(__gl.heap1, sizeof(TextureObject_t), ALIGN_32));
  if (obj == nullptr) return nullptr;
  std::memcpy(obj, &g_vDefaultTexObj_I8, sizeof *obj);
  obj->name = name;
  InsertInLayerHeap(name, obj);
  // The lookup tells whether the insertion took; an object outside the table could be neither
  // found nor deleted by name.
  if (HashTab_Find(g_pTexHashTable, name) != obj) {  // the hash node did not fit
    Heap_Free(obj);
    return nullptr;
  }
  return obj;
}

// Frees only the object, not its image or palette, and leaves pointers to it alone:
// glDeleteTextures first moves the stages and the binding off it.
void TextureObject_Delete(u32 name) {
  TextureObject_t* obj = _glTextureManager_Find(name);
  if (obj == nullptr) return;
  HashTab_Remove(g_pTexHashTable, name);
  Heap_Free(obj);
}

void glGenTextures(u32 n, u32* names) {
  // The name is the name id of the counter's nibbles as characters '0' + nibble,
  // taken in the order 6, 4, 2, 0, 7, 5, 3, 1.
  static constexpr int kNibbleOrder[8] = {6, 4, 2, 0, 7, 5, 3, 1};
  // Counter 0x1A has nibble 0 = 10 and nibble 1 = 1, which land at positions 3 and 7 of the text:
  // it reads 000:0001, since '0' + 10 is a colon.
  for (u32 i = 0; i < n; ++i) {
    const u32 c = __gl.textureNameCounter++;
    char text[9];
    for (int k = 0; k < 8; ++k) text[k] = static_cast<char>('0' + ((c >> (4 * kNibbleOrder[k])) & 15));
    text[8] = '\0';
    names[i] = Halvoran::Crc32(text).Value();
  }
}

// An unknown name gets a new object on the spot. _glTextureManager_Init must have run, as the last
// resort is the default object, which it makes sure of.
void glBindTexture(u32, u32 name) {
  TextureObject_t* obj = _glTextureManager_Find(name);
  if (obj == nullptr) obj = _glTextureObject_New(name);
  if (obj == nullptr) {
    OSReport("glBindTexture: no memory in WiiGL1 for texture %08X; the default texture is bound\n", name);
    obj = _glTextureManager_GetTexObject_Default();
  }
  obj->dirty = 1;
  __gl.boundTexture = obj;
  __gl.stages[__gl.activeStage].texture = obj;
  MarkStageChanged();
}

void glDeleteTextures(u32 n, const u32* names) {
  TextureObject_t* fallback = _glTextureManager_GetTexObject_Default();
  for (u32 i = 0; i < n; ++i) {
    // The default object takes the place of deleted ones, so it must outlive them.
    if (names[i] == GL_TEXTURE_DEFAULT) continue;
    TextureObject_t* obj = _glTextureManager_Find(names[i]);
    if (obj == nullptr) continue;
    // One object can be bound on several stages, so the search goes on after a match; a stage left
    // pointing at it would use freed memory.
    for (TextureStage_t& stage : __gl.stages) {
      if (stage.texture != obj) continue;
      stage.texture = fallback;
      stage.flags |= GL_STAGE_CHANGED;
    }
    if (__gl.boundTexture == obj) __gl.boundTexture = fallback;
    TextureObject_Delete(names[i]);
  }
}

// Values are stored as GX constants without conversion and belong to the bound object, not to the
// stage; an unknown key changes nothing.
void glTexParameteri(u32, u32 key, u32 value) {
  TextureObject_t* obj = __gl.boundTexture;
  if (obj == nullptr) return;
  u32* field = nullptr;
  switch (key) {
    case GL_TEXTURE_MAG_FILTER:
      field = &obj->magFilter;
      break;
    case GL_TEXTURE_MIN_FILTER:
      field = &obj->minFilter;
      break;
    case GL_TEXTURE_WRAP_S:
      field = &obj->wrapS;
      break;
    case GL_TEXTURE_WRAP_T:
      field = &obj->wrapT;
      break;
    default:
      return;
  }
  if (*field == value) return;
  *field = value;
  obj->dirty = 1;
}

// Only sphere mapping has an effect here, and only on the bound texture, whose wraps both become
// clamp. No coordinate generator is set.
void glTexGeni(u32, u32, u32 mode) {
  TextureObject_t* obj = __gl.boundTexture;
  if (mode != GL_SPHERE_MAP || obj == nullptr) return;
  // Compared before the writes below, which would hide the change.
  if (obj->wrapS != GX_CLAMP || obj->wrapT != GX_CLAMP) obj->dirty = 1;
  obj->wrapS = GX_CLAMP;
  obj->wrapT = GX_CLAMP;
}
