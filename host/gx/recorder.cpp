/*
 * Keeps calls and draws in two separate lists, each in order of arrival, and answers queries by
 * scanning the call texts.
 */
#include "host/gx/recorder.h"

namespace gx {
namespace {

bool IsCallOf(const std::string& call, std::string_view name) {
  // The parenthesis must follow the name at once, so "GXSetTev" does not match "GXSetTevOp(0, 1)";
  // the size test keeps that index inside the text.
  return call.size() > name.size() && call.compare(0, name.size(), name) == 0 && call[name.size()] == '(';
}

}  // namespace

void Recorder::OnCall(std::string_view call) { mCalls.emplace_back(call); }

// Batch and state are copied, so later changes to the caller's state leave earlier draws as they
// were.
void Recorder::Draw(const GXState& state, const DrawBatch& batch) { mDraws.push_back(RecordedDraw{batch, state}); }

std::vector<std::string> Recorder::Calls(std::string_view name) const {
  std::vector<std::string> out;
  for (const std::string& call : mCalls)
    if (IsCallOf(call, name)) out.push_back(call);
  return out;
}

int Recorder::Count(std::string_view name) const {
  int n = 0;
  for (const std::string& call : mCalls) n += IsCallOf(call, name) ? 1 : 0;
  return n;
}

std::string Recorder::Last(std::string_view name) const {
  for (auto it = mCalls.rbegin(); it != mCalls.rend(); ++it)
    if (IsCallOf(*it, name)) return *it;
  return {};
}

void Recorder::Clear() {
  mCalls.clear();
  mDraws.clear();
}

}  // namespace gx
