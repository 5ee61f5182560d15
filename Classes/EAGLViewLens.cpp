// Each firework through a lens of its own. The scene's flat frustum widens with the
// surface, and a flat picture stretches whatever lies off its axis along the line to
// the axis by 1/cos of the angle: a burst beside the box of a 16:9 window came out
// 1.6 times as wide as tall, near the sides of a 4:1 one four times. A firework is
// small beside that angle, so it is drawn by a camera turned to look straight at it,
// whose picture is round there, and that picture is placed where the scene's frustum
// puts the firework's centre, at the scale the frustum gives things at its depth:
// fireworks keep their places, their height on the screen and the taps that launch
// them; only the stretch goes. One matrix pair per firework, no extra drawing.
// A 2:3 surface keeps the phone's single frustum.
#include "Classes/EAGLView.h"

#include "Classes/Firework.h"

#include <cmath>

namespace {

// Nearer than this to the eye's side (about 89.4 degrees off the axis) a turned
// camera would blow the firework up without bound; it is out of sight there anyway.
constexpr double kLeastDepthShare = 0.01;

}  // namespace

bool AimFrustum(const GLfloat modelview[16], const Vector3f& at, const SceneFrustum& scene, GLfloat turned[16],
                SceneFrustum* aimed) {
  // 1. The firework's centre in eye space, its distance and its depth.
  const GLfloat* m = modelview;
  const double ax = m[0] * at.x + m[4] * at.y + m[8] * at.z + m[12];
  const double ay = m[1] * at.x + m[5] * at.y + m[9] * at.z + m[13];
  const double az = m[2] * at.x + m[6] * at.y + m[10] * at.z + m[14];
  const double distance = std::sqrt(ax * ax + ay * ay + az * az), depth = -az;
  if (!(depth > kLeastDepthShare * distance)) return false;

  // 2. The turned camera's axes in eye space: back along the line of sight, right
  // kept level (so upright things stay upright on the screen), up between them.
  const double back[3] = {-ax / distance, -ay / distance, -az / distance};
  const double level = std::sqrt(back[2] * back[2] + back[0] * back[0]);
  const double right[3] = {back[2] / level, 0, -back[0] / level};
  const double up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                        back[0] * right[1] - back[1] * right[0]};

  // 3. turned = (rows right, up, back) x modelview.
  const double* rows[3] = {right, up, back};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 3; ++row)
      turned[column * 4 + row] = static_cast<GLfloat>(rows[row][0] * m[column * 4] + rows[row][1] * m[column * 4 + 1] +
                                                      rows[row][2] * m[column * 4 + 2]);
    turned[column * 4 + 3] = m[column * 4 + 3];
  }

  // 4. On the near plane the scene's frustum shows the centre at (u, v), and a small
  // step across the line of sight there `distance / depth` times as large as the
  // turned camera does: so the turned frustum is the scene's, moved by (u, v) and
  // shrunk by that factor.
  const double u = kSceneNear * ax / depth, v = kSceneNear * ay / depth, grow = distance / depth;
  aimed->left = static_cast<GLfloat>((scene.left - u) / grow);
  aimed->right = static_cast<GLfloat>((scene.right - u) / grow);
  aimed->bottom = static_cast<GLfloat>((scene.bottom - v) / grow);
  aimed->top = static_cast<GLfloat>((scene.top - v) / grow);
  return true;
}

bool EAGLView::aimAt(const Firework& firework) {
  if (phoneBox.width == backingWidth && phoneBox.height == backingHeight) return false;
  const ParticleSystem* shown = firework.effect != nullptr ? firework.effect : firework.rocket;
  if (shown == nullptr) return false;
  GLfloat modelview[16], turned[16];
  SceneFrustum aimed;
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  if (!AimFrustum(modelview, *shown->origin, sceneFrustum(), turned, &aimed)) return false;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glFrustumf(aimed.left, aimed.right, aimed.bottom, aimed.top, kSceneNear, kSceneFar);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(turned);
  return true;
}

void EAGLView::endAim() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
