/*
 * Packs tree particles into big-endian counts and fixed-point records, and can generate a
 * ball-shaped crown of them. TreeCrown's result can go straight to TreeParticlesBytes.
 */
#include "tools/discwriter/treewriter.h"

#include <algorithm>
#include <cmath>

#include "render/treemgr.h"
#include "tools/discwriter/bytes.h"

namespace discwriter {

namespace {

s16 Fixed(f32 value, f32 scale) {
  // Rounds to nearest, then clamps so that large values saturate instead of wrapping. At scale 16,
  // 1.5 becomes 24 and the limit is just under 2048; at 4096 it is just under 8.
  return static_cast<s16>(std::clamp(std::lround(value * scale), -32768l, 32767l));
}

}  // namespace

std::vector<u8> TreeParticlesBytes(u32 texture, const std::vector<TreeParticleDesc>& particles) {
  std::vector<u8> out;
  AppendBig32(out, static_cast<u32>(particles.size()));
  AppendBig32(out, texture);
  out.resize(sizeof(RomTreeParticles), 0);
  for (const TreeParticleDesc& p : particles) {
    RomTreeParticle record{};
    // The position is stored in reverse axis order: z, y, x.
    record.f[0] = Fixed(p.position[2], 16.0f);
    record.f[1] = Fixed(p.position[1], 16.0f);
    record.f[2] = Fixed(p.position[0], 16.0f);
    record.f[3] = Fixed(p.halfWidth, 4096.0f);
    record.f[7] = Fixed(p.halfHeight, 4096.0f);
    AppendBytes(out, record);
  }
  return out;
}

std::vector<TreeParticleDesc> TreeCrown(u32 count, f32 radius, f32 height) {
  // A spiral over the ball by the golden angle: even, and the same every build.
  std::vector<TreeParticleDesc> crown;
  const f32 golden = 2.3999632f;
  for (u32 i = 0; i < count; ++i) {
    // Heights sit at the middles of equal slices: 4 particles get 0.75, 0.25, -0.25 and -0.75.
    const f32 y = count == 1 ? 0.0f : 1.0f - 2.0f * (static_cast<f32>(i) + 0.5f) / static_cast<f32>(count);
    const f32 ring = std::sqrt(std::max(0.0f, 1.0f - y * y));
    const f32 a = golden * static_cast<f32>(i);
    const f32 reach = 0.6f * radius;
    const f32 size = 0.5f * radius;
    crown.push_back({{reach * ring * std::cos(a), height + reach * y, reach * ring * std::sin(a)}, size, size});
  }
  return crown;
}

}  // namespace discwriter
