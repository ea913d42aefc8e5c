// The recording back end: keeps every GX call as a line of text and every
// finished primitive, so tests can check exactly what the drawing layer sent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/gx/backend.h"

namespace gx {

class Recorder : public Backend {
 public:
  bool WantsCalls() const override { return true; }
  void OnCall(std::string_view call) override;
  void Draw(const GXState& state, const DrawBatch& batch) override;

  // Every call so far, as "GXSetZMode(1, 3, 1)".
  const std::vector<std::string>& Calls() const { return mCalls; }
  // The calls of one function, by name ("GXSetFog"), in order.
  std::vector<std::string> Calls(std::string_view name) const;
  int Count(std::string_view name) const;
  // The last call of that name, or "" when there was none.
  std::string Last(std::string_view name) const;
  // Every finished primitive, with the state it was drawn with.
  struct RecordedDraw {
    DrawBatch batch;
    GXState state;
  };
  const std::vector<RecordedDraw>& Draws() const { return mDraws; }

  void Clear();

 private:
  std::vector<std::string> mCalls;
  std::vector<RecordedDraw> mDraws;
};

}  // namespace gx
