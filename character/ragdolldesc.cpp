/*
 * Turns a "ragdoll" text section into one fixed-size big-endian record, and vets such records
 * before use. RagdollDesc_XML clears the record, lets the row readers fill bodies and joints in
 * whatever order the rows come, and runs ToBodySpace once after the last row, because a joint may
 * name a body whose row follows its own. Body names become piece indices on reading, and those
 * indices later select the frames. RagdollDesc_Check works on the finished record alone, so it
 * serves equally for one that did not come from text.
 */
#include "character/ragdolldesc.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "character/personmath.h"
#include "core/descmgr.h"
#include "core/reversecrc32mgr.h"
#include "core/snipmath.h"
#include "core/xmlparse.h"
#include "host/os.h"

// The position in this table is the piece index stored in bodyA and bodyB and used to index
// bodies, so reordering the names would change the meaning of existing records.
const char* const RagdollDesc_apzBodies[kRagdollDescPieces] = {
    "pelvis",     "body",       "head",       "upperarm_l", "upperarm_r", "lowerarm_l",
    "lowerarm_r", "upperleg_l", "upperleg_r", "lowerleg_l", "lowerleg_r"};

namespace {

using personmath::Mul;
using personmath::Row;
using personmath::SetRow;

enum RagdollRow : int { kRowRagdoll, kRowBody, kRowRagdollConstraint, kRowHingeConstraint, kRowEnd };
constexpr XMLKeyword aRagdollKeywords[] = {{kRowRagdoll, "ragdoll"},
                                           {kRowBody, "body"},
                                           {kRowRagdollConstraint, "ragdollconstraint"},
                                           {kRowHingeConstraint, "hingeconstraint"},
                                           {kRowEnd, "/ragdoll"},
                                           {XML_ID_END, nullptr}};

// True when the current row closes at least as many sections as it opens, so no rows of its own
// follow.
bool ClosesItself(const XML* xml) { return xml->opens > 0 && xml->opens <= xml->closes; }

// The field's present value is the default: a key missing from the row leaves the field as it was.
// A second row for the same body therefore changes only the keys it gives.
void ReadF(XML* xml, const char* key, be_f32* out) {
  float v = out->get();
  if (XML_Tag1f(xml, key, &v)) *out = v;
}

void ReadV(XML* xml, const char* key, BeV_t* out) {
  V_t v = out->get();
  if (XML_Tag3f(xml, key, &v.x, &v.y, &v.z)) out->set(v);
}

// A missing key leaves the text empty, which matches no piece and so gives 0, the pelvis. The
// result is always below 11, which lets callers index with it unchecked.
u32 PieceOfKey(XML* xml, const char* key) {
  char text[XML_VALUE_SIZE] = "";
  XML_Tag1z(xml, key, text, true);
  return static_cast<u32>(RagdollDesc_PieceOf(text));
}

void ReadBody(XML* xml, RagdollDesc_t* desc) {
  RagdollBodyDesc& b = desc->bodies[PieceOfKey(xml, "name")];
  ReadF(xml, "mass", &b.mass);
  ReadF(xml, "lineardamping", &b.linearDamping);
  ReadF(xml, "angulardamping", &b.angularDamping);
  ReadF(xml, "friction", &b.friction);
  ReadF(xml, "restitution", &b.restitution);
  ReadV(xml, "position", &b.position);
  Q_t q = b.rotation.get();
  if (XML_Tag4f(xml, "rotation", &q.x, &q.y, &q.z, &q.w)) b.rotation.set(q);
  ReadV(xml, "inertia", &b.inertia);
  ReadV(xml, "centreofmass", &b.centreOfMass);
  const char* rows[3] = {"transform1", "transform2", "transform3"};
  // Only three columns are read per row. The fourth keeps the 0, 0, 0, 1 that RagdollDesc_XML put
  // there, and transform4 is the translation.
  for (int r = 0; r < 4; ++r) {
    float v[3] = {b.transform[r][0].get(), b.transform[r][1].get(), b.transform[r][2].get()};
    if (XML_Tag3f(xml, r < 3 ? rows[r] : "transform4", &v[0], &v[1], &v[2]))
      for (int c = 0; c < 3; ++c) b.transform[r][c] = v[c];
  }
  int isBox = b.isBox.get();
  if (XML_Tag1b(xml, "isbox", &isBox)) b.isBox = isBox;
  ReadV(xml, "halfextents", &b.halfExtents);
}

// The next free record of a constraint table (the count grows), or null
// when all 11 are stored: the row is then ignored.
template <class Record>
Record* NextRecord(Record (&table)[kRagdollDescPieces], be_u32* count, const char* kind) {
  // The count grows before the row's fields are read, so a row with missing keys still takes a
  // slot, with zeros in it. At count 10 the row gets slot 10 and the count becomes 11; the next
  // row gets null.
  const u32 n = count->get();
  if (n >= static_cast<u32>(kRagdollDescPieces)) {
    OSReport("ragdoll: %s constraints past %d ignored\n", kind, kRagdollDescPieces);
    return nullptr;
  }
  *count = n + 1;
  return &table[n];
}

void ReadRagdollConstraint(XML* xml, RagdollDesc_t* desc) {
  RagdollConstraintDesc* c = NextRecord(desc->ragdollConstraints, &desc->numRagdollConstraints, "ragdoll");
  if (c == nullptr) return;
  c->bodyA = PieceOfKey(xml, "bodya");
  c->bodyB = PieceOfKey(xml, "bodyb");
  ReadV(xml, "pivota", &c->pivotA);
  ReadV(xml, "pivotb", &c->pivotB);
  ReadV(xml, "planea", &c->planeA);
  ReadV(xml, "planeb", &c->planeB);
  ReadV(xml, "twista", &c->twistA);
  ReadV(xml, "twistb", &c->twistB);
  ReadF(xml, "conemin", &c->coneMin);
  ReadF(xml, "planemin", &c->planeMin);
  ReadF(xml, "planemax", &c->planeMax);
  ReadF(xml, "twistmin", &c->twistMin);
  ReadF(xml, "twistmax", &c->twistMax);
  ReadF(xml, "friction", &c->friction);
}

void ReadHinge(XML* xml, RagdollDesc_t* desc) {
  RagdollHingeDesc* h = NextRecord(desc->hingeConstraints, &desc->numHingeConstraints, "hinge");
  if (h == nullptr) return;
  h->bodyA = PieceOfKey(xml, "bodya");
  h->bodyB = PieceOfKey(xml, "bodyb");
  ReadV(xml, "pivota", &h->pivotA);
  ReadV(xml, "pivotb", &h->pivotB);
  ReadV(xml, "axlea", &h->axleA);
  ReadV(xml, "axleb", &h->axleB);
  ReadV(xml, "perpa1", &h->perpA1);
  ReadV(xml, "perpa2", &h->perpA2);
  ReadV(xml, "perpb", &h->perpB);
  ReadF(xml, "minangle", &h->minAngle);
  ReadF(xml, "maxangle", &h->maxAngle);
  ReadF(xml, "friction", &h->friction);
}

// A body's transform rows as a matrix.
Mtx_t TransformOf(const RagdollBodyDesc& b) {
  // The fourth column is set here and not taken from the record: zeros from the initialiser, then
  // 1 in the corner.
  Mtx_t transform{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) transform.m[r][c] = b.transform[r][c].get();
  transform.m[3][3] = 1.0f;
  return transform;
}

// A body's frame as its record gives it: the matrix of its rotation and
// position, placed by its transform.
Mtx_t RecordFrame(const RagdollBodyDesc& b) {
  // The body's own matrix comes first and the transform second. Without rotations, a position of
  // (1, 0, 0) and a transform4 of (0, 2, 0) place the body at (1, 2, 0).
  const Mtx_t transform = TransformOf(b);
  const Q_t q = b.rotation.get();
  const V_t p = b.position.get();
  Mtx_t own;
  Mtx_QV(&own, &q, &p);
  return Mul(own, transform);
}

V_t PointInInverse(const Mtx_t& inverse, const V_t& p) {
  V_t out;
  Mtx_MulV(&inverse, &p, &out);
  return out;
}
// Directions must not pick up the frame's translation, unlike points. For an unturned body at (0,
// 0, 2), a pivot at (0, 0, 3) becomes (0, 0, 1), while a direction (0, 0, 1) stays as it is.
V_t DirInInverse(const Mtx_t& inverse, const V_t& d) {
  V_t out;
  Mtx_MulV3(&inverse, &d, &out);
  return out;
}

// The rows read, into body space (see the header).
void ToBodySpace(RagdollDesc_t* desc) {
  // All inverses are kept until the joints are done, since a joint needs those of two bodies at
  // any index. This may run only once per record: the transform stays in the record after being
  // folded into rotation and position, so a second run would apply it again.
  Mtx_t frame[kRagdollDescPieces];
  Mtx_t inverse[kRagdollDescPieces];
  for (int p = 0; p < kRagdollDescPieces; ++p) {
    RagdollBodyDesc& b = desc->bodies[p];
    const Mtx_t transform = TransformOf(b);
    Mtx_t transformInverse;
    Mtx_FastInverse(&transformInverse, &transform);
    b.centreOfMass.set(PointInInverse(transformInverse, b.centreOfMass.get()));
    // The frame must be built before rotation and position are overwritten below, as it is
    // computed from both.
    frame[p] = RecordFrame(b);
    Q_t q;
    Q_Mtx(&q, &frame[p]);
    b.rotation.set(q);
    b.position.set(Row(frame[p], 3));
    Mtx_FastInverse(&inverse[p], &frame[p]);
  }
  // The indices need no check here: they come from PieceOfKey, and NextRecord keeps the count
  // within the table.
  for (u32 i = 0; i < desc->numRagdollConstraints.get(); ++i) {
    RagdollConstraintDesc& c = desc->ragdollConstraints[i];
    const Mtx_t& a = inverse[c.bodyA.get()];
    const Mtx_t& b = inverse[c.bodyB.get()];
    c.pivotA.set(PointInInverse(a, c.pivotA.get()));
    c.pivotB.set(PointInInverse(b, c.pivotB.get()));
    c.planeA.set(DirInInverse(a, c.planeA.get()));
    c.planeB.set(DirInInverse(b, c.planeB.get()));
    c.twistA.set(DirInInverse(a, c.twistA.get()));
    c.twistB.set(DirInInverse(b, c.twistB.get()));
  }
  for (u32 i = 0; i < desc->numHingeConstraints.get(); ++i) {
    RagdollHingeDesc& h = desc->hingeConstraints[i];
    const Mtx_t& a = inverse[h.bodyA.get()];
    const Mtx_t& b = inverse[h.bodyB.get()];
    h.pivotA.set(PointInInverse(a, h.pivotA.get()));
    h.pivotB.set(PointInInverse(b, h.pivotB.get()));
    h.axleA.set(DirInInverse(a, h.axleA.get()));
    h.axleB.set(DirInInverse(b, h.axleB.get()));
    h.perpA1.set(DirInInverse(a, h.perpA1.get()));
    h.perpA2.set(DirInInverse(a, h.perpA2.get()));
    h.perpB.set(DirInInverse(b, h.perpB.get()));
  }
}

// Refuses NaN as well as both infinities. Values go through get() because the stored bytes are
// big-endian.
bool Finite(const be_f32* values, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i].get())) return false;
  return true;
}

template <class T>
bool AllFinite(const T& record, size_t firstFloat) {
  // Reads the record's tail as one run of floats, so everything from firstFloat to the end must be
  // be_f32 with no padding. Both joint records have (104 - 8) / 4 = 24 of them; an integer field
  // added after the pivots would be tested as a float.
  const auto* values = reinterpret_cast<const be_f32*>(reinterpret_cast<const u8*>(&record) + firstFloat);
  return Finite(values, (sizeof(T) - firstFloat) / sizeof(be_f32));
}

}  // namespace

int RagdollDesc_PieceOf(const char* name) {
  // Case is ignored, so "Head" gives 2. A caller cannot tell an unknown name from the pelvis.
  for (int p = 0; p < kRagdollDescPieces; ++p)
    if (strcasecmp(name, RagdollDesc_apzBodies[p]) == 0) return p;
  return 0;
}

int RagdollDesc_XML(XML* xml, void* record) {
  auto* desc = static_cast<RagdollDesc_t*>(record);
  // The zeros matter beyond the defaults: NextRecord counts up from the values stored here.
  std::memset(desc, 0, sizeof(*desc));
  // A body's rows may leave out its rotation and transform: none turns it.
  for (RagdollBodyDesc& b : desc->bodies) {
    b.rotation.set(Q_t{0, 0, 0, 1});
    for (int i = 0; i < 4; ++i) b.transform[i][i] = 1.0f;
  }
  char name[XML_VALUE_SIZE] = "";
  XML_Tag1z(xml, "name", name, true);
  if (auto* names = Halvoran::ReverseCrc32MgrSingleton::Instance()) names->Add(name);
  // The id comes from the name alone, so two records with the same name get the same id.
  const u32 id = Halvoran::Crc32(name).Value();
  // With no rows beneath it, entering the loop would consume rows that belong to whatever follows.
  // Skipping ToBodySpace loses nothing, as the frames are still identity and there are no joints.
  if (ClosesItself(xml)) return static_cast<int>(id);
  // Input that ends without a closing row also leaves the loop, and what was read so far is still
  // converted.
  while (!xml->end) {
    XML_GetRow(xml, aRagdollKeywords);
    if (xml->rowId == kRowEnd) break;
    switch (xml->rowId) {
      case kRowBody:
        ReadBody(xml, desc);
        break;
      case kRowRagdollConstraint:
        ReadRagdollConstraint(xml, desc);
        break;
      case kRowHingeConstraint:
        ReadHinge(xml, desc);
        break;
      default:  // a nested "ragdoll" row and anything else
        XML_SkipSection(xml);
        break;
    }
  }
  ToBodySpace(desc);
  return static_cast<int>(id);
}

bool RagdollDesc_Check(const RagdollDesc_t* desc, const char** why) {
  auto refuse = [why](const char* what) {
    if (why != nullptr) *why = what;
    return false;
  };
  // The counts are tested first because they bound the loops over the two tables below.
  const u32 ragdolls = desc->numRagdollConstraints.get();
  const u32 hinges = desc->numHingeConstraints.get();
  if (ragdolls > static_cast<u32>(kRagdollDescPieces)) return refuse("more than 11 ragdoll constraints");
  if (hinges > static_cast<u32>(kRagdollDescPieces)) return refuse("more than 11 hinge constraints");
  for (const RagdollBodyDesc& b : desc->bodies) {
    // The run covers the 136 / 4 = 34 floats from mass up to isBox. isBox is an integer and is
    // left out, since a value such as -1 would read as NaN; the half extents after it are tested
    // separately.
    if (!Finite(&b.mass, offsetof(RagdollBodyDesc, isBox) / sizeof(be_f32)) ||
        !Finite(&b.halfExtents.x, 3))
      return refuse("a body's number is not finite");
    // NaN would pass a "less than zero" test, so this relies on the finite check above. Zero is
    // accepted; the builder puts its default mass in place of it.
    if (b.mass.get() < 0.0f) return refuse("a body's mass is negative");
    const V_t half = b.halfExtents.get();
    if (half.x < 0.0f || half.y < 0.0f || half.z < 0.0f) return refuse("a body's half extents are negative");
  }
  for (u32 i = 0; i < ragdolls; ++i) {
    const RagdollConstraintDesc& c = desc->ragdollConstraints[i];
    // The indices are unsigned, so one bound is enough. A joint that names the same body twice
    // passes here, and the builder skips it.
    if (c.bodyA.get() >= static_cast<u32>(kRagdollDescPieces) || c.bodyB.get() >= static_cast<u32>(kRagdollDescPieces))
      return refuse("a ragdoll constraint names no body");
    if (!AllFinite(c, offsetof(RagdollConstraintDesc, pivotA))) return refuse("a ragdoll constraint's number is not finite");
  }
  for (u32 i = 0; i < hinges; ++i) {
    const RagdollHingeDesc& h = desc->hingeConstraints[i];
    if (h.bodyA.get() >= static_cast<u32>(kRagdollDescPieces) || h.bodyB.get() >= static_cast<u32>(kRagdollDescPieces))
      return refuse("a hinge constraint names no body");
    if (!AllFinite(h, offsetof(RagdollHingeDesc, pivotA))) return refuse("a hinge constraint's number is not finite");
  }
  return true;
}

int RagdollDesc_Register() {
  // The size given must be that of the whole record, as RagdollDesc_XML clears and fills
  // sizeof(RagdollDesc_t) bytes at the pointer it receives.
  return DescMgr::RegisterType(static_cast<int>(kRagdollDescTypeId), "ragdoll", RagdollDesc_XML, nullptr,
                               sizeof(RagdollDesc_t), nullptr, 0, nullptr);
}
