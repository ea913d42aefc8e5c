// STANDIN: the renderer core's screen-space projection (see ortho.h).
#include "render/ortho.h"

#include "render/gl/gl.h"

namespace {
// One flag, not a stack, so a push must be popped before the next push.
bool sFogWasOn = false;
}  // namespace

void GL_PushOrtho() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glOrtho(0.0f, 640.0f, 0.0f, 480.0f, -1000.0f, 1000.0f);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  // Read before fog is disabled, or the pop would never restore it.
  sFogWasOn = glIsEnabled(GL_FOG) != 0;
  glDisable(GL_FOG);
}

void GL_PopOrtho() {
  if (sFogWasOn) glEnable(GL_FOG);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
