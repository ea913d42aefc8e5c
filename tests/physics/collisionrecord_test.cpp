// Collision records: their layout, the shapes built from them, the checks
// that refuse bad ones, and rigid bodies with the rotation hand-over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "physics/havokdata.h"
#include "physics/havokphysics.h"
#include "physics_fixture.h"

namespace {

using discwriter::CollisionRecordWriter;
using CollisionRecords = PhysicsTest;

// Builds collision records in memory with a writer, then either walks their bytes through the
// record accessors or hands them to the physics code to become shapes. A box hull and a small open
// pyramid are the shared building blocks. The refusal cases damage a good record at fixed byte
// offsets, so they depend on the hull being added before the soup. The last tests leave records
// aside and follow a rotation into a rigid body and back out, comparing it with the engine's own
// matrix.
const std::vector<V_t> kSquare = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 1, 0}};
// Two triangles close the base at y = 0 and three rise to the apex, vertex 4; the side over x = -1
// is left open. Index 4 is the highest valid one, so 5 is the first that must be refused.
const std::vector<CollisionRecordWriter::Triangle> kFiveTriangles = {
    {0, 1, 2}, {0, 2, 3}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}};

TEST(CollisionRecordLayout, SoupsPadTheirTrianglesAndTheirCode) {
  CollisionRecordWriter writer;
  writer.AddSoup(kSquare, kFiveTriangles, std::vector<u8>(33, 0xAB));
  writer.AddBoxHull({0, 0, 0}, {1, 1, 1});
  const std::vector<u8> record = writer.Bytes();
  // Validation answers nullptr for a good record and a message otherwise, so nullptr is the
  // passing result here.
  ASSERT_EQ(HavokData_Validate(record.data(), static_cast<u32>(record.size())), nullptr);

  const HavokDataHeader* header = HavokData_GetHeader(record.data());
  EXPECT_EQ(header->numParts.get(), 2u);
  const HavokDataMesh* first = HavokData_GetFirstMesh(header);
  ASSERT_EQ(first->kind.get(), HAVOKDATA_KIND_SOUP);
  const HavokDataSoupHeader* soup = HavokData_GetSoup(first);
  const u8* soupStart = reinterpret_cast<const u8*>(soup);
  // 28 header bytes, 5 vertices, 30 bytes of triangles and 2 of padding.
  EXPECT_EQ(HavokDataSoup_GetMOPPCode(soup) - soupStart, 28 + 60 + 30 + 2);
  // Index 32 is the last of the 33 code bytes, so the code arrived whole.
  EXPECT_EQ(HavokDataSoup_GetMOPPCode(soup)[32], 0xAB);
  const u8* next = reinterpret_cast<const u8*>(HavokData_GetNextMesh(soup));
  EXPECT_EQ(next - HavokDataSoup_GetMOPPCode(soup), 48);  // 33 code bytes take 48
  EXPECT_EQ(HavokData_GetNextMesh(soup)->kind.get(), 0u);
  EXPECT_EQ(HavokDataSoup_GetTri(soup, 4)[2].get(), 4);

  const HavokDataHullHeader* hull = HavokData_GetHull(HavokData_GetNextMesh(soup));
  // Vertices are stored in blocks of four: the box's 8 corners fill exactly 2.
  EXPECT_EQ(hull->numFourVerts.get(), 2u);
  EXPECT_EQ(hull->numPlanes.get(), 6u);
  // Stepping past the last part must land on the record's end, which shows that the part sizes add
  // up with no bytes left over.
  EXPECT_EQ(reinterpret_cast<const u8*>(HavokData_GetNextMesh(hull)), record.data() + record.size());
}

TEST_F(CollisionRecords, OneHullGivesAConvexVerticesShape) {
  CollisionRecordWriter writer;
  // Five points need a second block of four with only one place used, so the shape's count has to
  // come from the vertex count and not from blocks times four, which would give 8.
  const std::vector<V_t> tetrahedron = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {1, 1, 1}};
  writer.AddHull(tetrahedron, {});
  writer.SetCentreOfMass({0.5f, 0.75f, 1});
  writer.SetInertia({1, 2, 3, 4, 5, 6, 7, 8, 9});
  const std::vector<u8>& record = Keep(writer.Bytes());
  // Starting from 9s shows that every component is written, including w, which the record's
  // three-part centre does not supply.
  hkVector4 centre(9, 9, 9, 9);
  hkMatrix3 inertia;
  hkpShape* shape =
      HavokPhysics::CreateShapeFromStream(record.data(), static_cast<u32>(record.size()), &centre, &inertia);
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->getType(), HK_SHAPE_CONVEX_VERTICES);
  const auto* hull = static_cast<const hkpConvexVerticesShape*>(shape);
  ASSERT_EQ(hull->getNumVertices(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(hull->getVertex(i).x, tetrahedron[i].x);
    EXPECT_EQ(hull->getVertex(i).z, tetrahedron[i].z);
  }
  EXPECT_EQ(hull->getAabb().m_max.z, 4.0f);
  EXPECT_EQ(centre.y, 0.75f);
  EXPECT_EQ(centre.w, 0.0f);
  // The nine values are given row by row while the kit hands out columns. The unsymmetric matrix
  // exposes a transposed copy: column 0 must read 1, 4, 7, not 1, 2, 3.
  EXPECT_EQ(inertia(0, 1), 2.0f);  // row 0, column 1
  EXPECT_EQ(inertia.getColumn(1).x, 2.0f);
  EXPECT_EQ(inertia.getColumn(0).z, 7.0f);
  shape->removeReference();
}

TEST_F(CollisionRecords, AHullAndASoupGiveAListInRecordOrder) {
  CollisionRecordWriter writer;
  writer.AddBoxHull({0, 3, 0}, {0.5f, 0.5f, 0.5f});
  writer.AddSoup(kSquare, kFiveTriangles);
  hkpShape* shape = ShapeFrom(writer);
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->getType(), HK_SHAPE_LIST);
  const auto* list = static_cast<const hkpListShape*>(shape);
  ASSERT_EQ(list->getNumChildShapes(), 2);
  EXPECT_EQ(list->getChildShape(0)->getType(), HK_SHAPE_CONVEX_VERTICES);
  ASSERT_EQ(list->getChildShape(1)->getType(), HK_SHAPE_MOPP);
  const auto* tree = static_cast<const hkpMoppBvTreeShape*>(list->getChildShape(1));
  EXPECT_EQ(tree->getShapeCollection()->getNumTriangles(), 5);
  // This soup was added without code, and the side ray below must still hit its triangles.
  EXPECT_EQ(tree->getMoppCode()->getCodeSize(), 0);

  // Both parts collide: a ray down through the list meets the hull first, and
  // beside it the soup's pyramid.
  AddBody(shape, {0, 0, 0}, kStatic, hkpMotion::MOTION_FIXED);
  const V_t top{0, 10, 0};
  const V_t bottom{0, -10, 0};
  float fraction = 0;
  ASSERT_EQ(HavokPhysics::DoRayCast(&top, &bottom, kDynamic, &fraction, nullptr, nullptr), 1);
  // The hull's top is at 3 + 0.5 = 3.5 and the hit is expected 0.02 above it. The ray is 20 long,
  // so the fraction is 6.48 / 20 = 0.324.
  EXPECT_NEAR(fraction, (10 - 3.52f) / 20, 1e-3f);
  // x = 0.7 clears the hull's half width of 0.5, so only the pyramid is left to hit, at y = 1 -
  // 0.7 = 0.3.
  const V_t side{0.7f, 10, 0.2f};
  const V_t sideBottom{0.7f, -10, 0.2f};
  ASSERT_EQ(HavokPhysics::DoRayCast(&side, &sideBottom, kDynamic, &fraction, nullptr, nullptr), 1);
  EXPECT_NEAR(fraction, (10 - 0.3f) / 20, 1e-3f);  // the pyramid's face x + y = 1
}

// Builds a record and spoils it.
struct BadRecord {
  const char* what;
  // Edits the bytes in place and may also change the record's length. A plain function pointer
  // suffices because the lambdas capture nothing.
  void (*spoil)(std::vector<u8>& record);
};

// Writes in the record's big-endian order. Nothing checks the offset, so at + 4 must not exceed
// the record's size.
void SetWord(std::vector<u8>& record, size_t at, u32 value) {
  const be_u32 word(value);
  std::memcpy(record.data() + at, &word, 4);
}

void SetFloat(std::vector<u8>& record, size_t at, float value) {
  const be_f32 word(value);
  std::memcpy(record.data() + at, &word, 4);
}

// Offsets built on this reach into the hull, because it is the first part added.
constexpr size_t kFirstPart = 64 + 4;  // header and kind word

TEST_F(CollisionRecords, BadRecordsGiveNoShapeAndAMessage) {
  // With 2 blocks there is room for 8 vertices, so a count of 9 is the smallest that overruns
  // them. The huge block count, times any block size that is a multiple of 16 bytes, is a multiple
  // of 2^32 and would wrap to 0 in 32-bit arithmetic.
  const BadRecord cases[] = {
      {"no parts", [](std::vector<u8>& r) { SetWord(r, 52, 0); }},
      {"more parts than the record holds", [](std::vector<u8>& r) { SetWord(r, 52, 3); }},
      {"cut short by a byte", [](std::vector<u8>& r) { r.pop_back(); }},
      {"shorter than its header", [](std::vector<u8>& r) { r.resize(40); }},
      {"a vertex count past the blocks", [](std::vector<u8>& r) { SetWord(r, kFirstPart + 4, 9); }},
      {"a block count past the end", [](std::vector<u8>& r) { SetWord(r, kFirstPart, 0x10000000); }},
      {"a hull of no vertices", [](std::vector<u8>& r) { SetWord(r, kFirstPart + 4, 0); }},
      {"a vertex that is not a number", [](std::vector<u8>& r) { SetWord(r, kFirstPart + 44, 0x7FC00000); }},
      {"a vertex far outside the hull's box", [](std::vector<u8>& r) { SetFloat(r, kFirstPart + 44, 1e30f); }},
      {"a vertex past the box by a tenth of its side", [](std::vector<u8>& r) { SetFloat(r, kFirstPart + 44, -1.2f); }},
      {"a centre of mass at infinity", [](std::vector<u8>& r) { SetWord(r, 4, 0x7F800000); }},
      {"a triangle past the vertices",
       [](std::vector<u8>& r) {
         // The soup is the last part and has no code, so its header starts its own size back from
         // the end.
         const size_t soup = r.size() - HavokDataSoup_Size(5, 5, 0);
         // Past the header and 5 vertices lies the first 16-bit index; changing its low byte turns
         // 0 into 5.
         r[soup + 28 + 60 + 1] = 5;
       }},
      {"a soup of no triangles",
       [](std::vector<u8>& r) {
         const size_t soup = r.size() - HavokDataSoup_Size(5, 5, 0);
         SetWord(r, soup + 4, 0);
       }},
      {"a triangle count past the end",
       [](std::vector<u8>& r) {
         const size_t soup = r.size() - HavokDataSoup_Size(5, 5, 0);
         // At 6 bytes a triangle this count would wrap in 32 bits, so the bounds check must not
         // multiply at that width.
         SetWord(r, soup + 4, 0xFFFFFFFF);
       }},
  };
  for (const BadRecord& bad : cases) {
    // Each case gets a fresh record, so one case's damage cannot cause another's refusal.
    CollisionRecordWriter writer;
    writer.AddBoxHull({0, 0, 0}, {1, 1, 1});
    writer.AddSoup(kSquare, kFiveTriangles);
    std::vector<u8> record = writer.Bytes();
    bad.spoil(record);
    hkVector4 centre(7, 7, 7, 7);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(HavokPhysics::CreateShapeFromStream(record.data(), static_cast<u32>(record.size()), &centre, nullptr),
              nullptr)
        << bad.what;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("collision record 0x00000000 of (no file) refused: "), std::string::npos) << bad.what;
    // A refusal must leave the caller's centre of mass untouched.
    EXPECT_EQ(centre.x, 7.0f) << bad.what;
  }
  // A vertex past its box by what rounding leaves (here a thousandth of the
  // box's side) is no fault.
  CollisionRecordWriter writer;
  writer.AddBoxHull({0, 0, 0}, {1, 1, 1});
  std::vector<u8> rounded = writer.Bytes();
  // The box's side is 2, so 0.002 past -1 is a thousandth of it; the refused -1.2 above is a
  // tenth.
  SetFloat(rounded, kFirstPart + 44, -1.002f);
  EXPECT_EQ(HavokData_Validate(rounded.data(), static_cast<u32>(rounded.size())), nullptr);
  // A record that does not start on a word boundary.
  std::vector<u8> shifted = writer.Bytes();
  shifted.insert(shifted.begin(), 0);
  // The length passed leaves out the inserted byte, so the record is complete and only its
  // alignment is wrong.
  EXPECT_NE(HavokData_Validate(shifted.data() + 1, static_cast<u32>(shifted.size() - 1)), nullptr);
}

TEST_F(CollisionRecords, RotationsAreNormalisedAndConjugatedOnTheWayToTheKit) {
  struct Case {
    Q_t given;
    hkQuaternion inKit;
  };
  // The third case shows both steps: length 2 scales (1.2, 1.6) to (0.6, 0.8), then the vector
  // part changes sign.
  const Case cases[] = {
      {{0, 0, 0, 2}, {0, 0, 0, 1}},
      {{0.6f, 0, 0, 0.8f}, {-0.6f, 0, 0, 0.8f}},
      {{0, 1.2f, 0, 1.6f}, {0, -0.6f, 0, 0.8f}},
      {{0, 0, 0, 0}, {0, 0, 0, 1}},  // no rotation at all: the identity, not a division by zero
  };
  for (const Case& c : cases) {
    const V_t at{1, 2, 3};
    hkpShape* box = new hkpBoxShape(hkVector4(1, 1, 1));
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(box, &at, &c.given, kDynamic, hkpMotion::MOTION_DYNAMIC, 2,
                                                       0.5f, 0.4f, 0, 0.05f, nullptr, nullptr);
    // The body holds its own reference to the shape, so the test drops the one it got from new.
    box->removeReference();
    const hkQuaternion q = body->getRotation();
    const float dot = q.x * c.inKit.x + q.y * c.inKit.y + q.z * c.inKit.z + q.w * c.inKit.w;
    // q and -q are the same rotation, so the dot product may come out as 1 or -1.
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-6f) << c.given.x << " " << c.given.w;
    EXPECT_NEAR(body->getPosition().z, 3.0f, 1e-6f);
    hkMatrix3 inertia;
    body->getInertiaLocal(inertia);
    EXPECT_EQ(inertia(0, 0), 1.0f);  // no inertia given: the identity
    EXPECT_EQ(inertia(1, 2), 0.0f);
    body->removeReference();
  }
}

// The body turns its points as the engine's matrix of the same rotation does,
// and the rotation comes back from the kit as it went in.
TEST_F(CollisionRecords, TheRotationHandOverRoundTrips) {
  const float length = std::sqrt(0.04f + 0.25f + 0.09f + 0.49f);
  // All four components differ and none is zero, so a swapped or wrongly signed one shows up.
  const Q_t given{0.2f / length, -0.5f / length, 0.3f / length, 0.7f / length};
  Mtx_t matrix;
  const V_t translation{4, 5, 6};
  Mtx_QV(&matrix, &given, &translation);
  hkpShape* box = new hkpBoxShape(hkVector4(1, 1, 1));
  const V_t inertia{2, 3, 4};
  const V_t centre{0.1f, 0.2f, 0.3f};
  hkpRigidBody* body = HavokPhysics::CreateRigidBody(box, &matrix, kDynamic, hkpMotion::MOTION_BOX_INERTIA, 5, 0.5f,
                                                     0.4f, 0, 0.05f, &inertia, &centre);
  box->removeReference();

  const hkTransform pose = body->getTransform();
  for (int axis = 0; axis < 3; ++axis) {
    // The kit's column for an axis is compared with the engine's row m[axis], since the two store
    // the axes differently.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pose.m_rotation.getColumn(axis)(k), matrix.m[axis][k], 1e-5f);
  }
  EXPECT_NEAR((pose.m_translation - hkVector4(4, 5, 6)).length3(), 0.0f, 1e-5f);
  // The centre of mass sits where the matrix puts the body's point (0.1, 0.2, 0.3).
  V_t centreInWorld;
  Mtx_MulV(&matrix, &centre, &centreInWorld);
  const hkVector4 kitCentre = body->getCenterOfMassInWorld();
  EXPECT_NEAR(kitCentre.x, centreInWorld.x, 1e-5f);
  EXPECT_NEAR(kitCentre.z, centreInWorld.z, 1e-5f);

  const Q_t back = HavokPhysics::FromKitRotation(body->getRotation());
  const float dot = back.x * given.x + back.y * given.y + back.z * given.z + back.w * given.w;
  // A conjugation missed in one direction would give (0.49 - 0.38) / 0.87, about 0.13, instead of
  // 1.
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
  hkMatrix3 tensor;
  body->getInertiaLocal(tensor);
  // The given inertia becomes the tensor's diagonal unchanged, neither scaled by the mass of 5 nor
  // worked out from the box.
  EXPECT_EQ(tensor(1, 1), 3.0f);
  EXPECT_EQ(body->getMass(), 5.0f);
  body->removeReference();
}

}  // namespace
