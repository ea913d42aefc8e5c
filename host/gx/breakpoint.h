// The FIFO breakpoint as the commands that do work see it.
#pragma once

namespace gx::detail {

// Runs the breakpoint callback when a breakpoint waits at the FIFO's write
// position; called before a primitive, a texture copy or a display copy is
// carried out.
void ReachBreakPoint();

}  // namespace gx::detail
