// Which corners of a mesh's triangles lie inside a flat stretch of it: every
// triangle round the vertex in one plane, wound the same way, closing a full
// turn about it. A contact on such a corner may take the plane's normal; the
// skin-rounded corner's own normal tilts and makes a small ramp of flat
// ground. Bullet's edge data name a triangle's edge neighbours only, not
// those that share just a corner, so the flags are found here, by vertex
// position, and kept in bits of the edge data's flags that Bullet leaves free.
#pragma once

struct btTriangleInfo;
struct btTriangleInfoMap;
class btStridingMeshInterface;

// Marks the flat corners of the mesh's triangles in `edges`, adding the data
// of triangles that have none yet.
void hkpMarkFlatCorners(btStridingMeshInterface* mesh, btTriangleInfoMap* edges);

// The key Bullet keeps a triangle's edge data under.
int hkpTriangleInfoKey(int part, int index);

// Whether corner 0, 1 or 2 (in the triangle's vertex order) is flat.
bool hkpIsFlatCorner(const btTriangleInfo& info, int corner);
