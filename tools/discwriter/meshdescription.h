// The text form of a mesh description (mesh3dwriter.h), for meshes of the
// sample disc and test fixtures. meshdescription.md beside this file says
// what the statements are.
#pragma once

#include <string>

#include "tools/discwriter/mesh3dwriter.h"

namespace discwriter {

// Reads a description; false with *error naming the line at fault.
bool ParseMeshDescription(const std::string& text, MeshDescription* out, std::string* error);

}  // namespace discwriter
