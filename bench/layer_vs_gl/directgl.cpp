/*
 * Draws the benchmark scene with plain OpenGL calls into a 640 x 480 framebuffer of its own.
 * Loading builds the program, uploads the sphere and the pictures and works out the camera's
 * matrix once, all kept in one global. A frame then sets the state it depends on and, per mesh,
 * uploads two matrices, binds a texture and issues one indexed draw. Loading has to come first,
 * with an OpenGL context current, and the scene must outlive the last frame, since its placements
 * are read through a pointer.
 */
#include "bench/layer_vs_gl/directgl.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/layer_vs_gl/benchscene.h"

namespace {

// Light is computed per vertex: 0.2 everywhere plus up to 0.8 by the angle between the turned
// normal and uLight. A normal facing away keeps 0.2 and one facing the light reaches 1.0, which
// holds only while uLight has unit length.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec2 aUv;
uniform mat4 uMvp;
uniform mat3 uRot;
uniform vec3 uLight;
out vec3 vColour;
out vec2 vUv;
void main() {
  gl_Position = uMvp * vec4(aPos, 1.0);
  vColour = vec3(0.2) + vec3(0.8) * max(dot(normalize(uRot * aNrm), uLight), 0.0);
  vUv = aUv;
}
)";

const char* kFragmentShader = R"(#version 330 core
uniform sampler2D uTex;
in vec3 vColour;
in vec2 vUv;
out vec4 fragColour;
void main() { fragColour = texture(uTex, vUv) * vec4(min(vColour, vec3(1.0)), 1.0); }
)";

struct Direct {
  const BenchScene* scene = nullptr;
  GLuint program = 0, vao = 0, vbo = 0, ibo = 0, fbo = 0, colour = 0, depth = 0;
  GLint mvp = -1, rot = -1, light = -1, tex = -1;
  GLsizei indexCount = 0;
  std::vector<GLuint> textures;
  f32 viewProj[16];  // column-major, as OpenGL takes it
};
Direct d;

GLuint Compile(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) std::fprintf(stderr, "layer_vs_gl: a shader does not compile\n");
  return shader;
}

// Column-major products and the view and projection of the scene's camera.
void Multiply(const f32* a, const f32* b, f32* out) {
  // Row r of column c is at c * 4 + r. out must not overlap a or b, which are still being read
  // while it is written.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      f32 sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
}

void ViewProjection(const BenchScene& scene, f32* out) {
  // The factor 0.017453292 turns degrees into radians. With n = 1, a point at z = -1 gets clip z =
  // 1.0005 - 2.0005 = -1 and w = 1, so it lands on the near plane.
  const f32 f = 1.0f / std::tan(0.5f * scene.fovY * 0.017453292f), aspect = 4.0f / 3.0f, n = 1.0f, far = 4000.0f;
  const f32 proj[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + n) / (n - far), -1, 0, 0, 2 * far * n / (n - far), 0};
  // The camera looks down -z from the eye (the scene's camera is straight ahead).
  const f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -scene.eye.x, -scene.eye.y, -scene.eye.z, 1};
  Multiply(proj, view, out);
}

}  // namespace

void DirectGl_Load(const BenchScene& scene) {
  d.scene = &scene;
  d.program = glCreateProgram();
  glAttachShader(d.program, Compile(GL_VERTEX_SHADER, kVertexShader));
  glAttachShader(d.program, Compile(GL_FRAGMENT_SHADER, kFragmentShader));
  glLinkProgram(d.program);
  d.mvp = glGetUniformLocation(d.program, "uMvp");
  d.rot = glGetUniformLocation(d.program, "uRot");
  d.light = glGetUniformLocation(d.program, "uLight");
  d.tex = glGetUniformLocation(d.program, "uTex");

  std::vector<f32> vertices;
  for (const auto& v : scene.sphere.vertices)
    for (f32 x : {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z, v.uv[0], v.uv[1]})
      vertices.push_back(x);
  // Only group 0 is uploaded, and the layer side textures only group 0 too, so the sphere has to
  // keep its triangles in one group.
  const std::vector<u16>& indices = scene.sphere.groups[0].indices;
  d.indexCount = static_cast<GLsizei>(indices.size());
  glGenVertexArrays(1, &d.vao);
  glBindVertexArray(d.vao);
  glGenBuffers(1, &d.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * 4), vertices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &d.ibo);
  // The vertex array records this binding, so it has to be made while d.vao is bound; the draw
  // then finds its indices without binding the buffer again.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
  for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
  // A vertex is 8 floats, 32 bytes: position at 0, normal at 12, texture coordinates at 24, in the
  // order they were pushed above.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
  glBindVertexArray(0);

  for (const auto& image : scene.textures) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    d.textures.push_back(t);
  }

  glGenTextures(1, &d.colour);
  glBindTexture(GL_TEXTURE_2D, d.colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 640, 480, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glGenTextures(1, &d.depth);
  glBindTexture(GL_TEXTURE_2D, d.depth);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 640, 480, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glGenFramebuffers(1, &d.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d.colour, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, d.depth, 0);
  ViewProjection(scene, d.viewProj);
}

void DirectGl_DrawFrame() {
  glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
  glViewport(0, 0, 640, 480);
  // The layer side draws in the same context and may leave other state behind, so the frame sets
  // its own. Scissor and write masks have to be settled before glClear, which obeys them.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.1f, 0.12f, 0.16f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(d.program);
  glUniform1i(d.tex, 0);
  const f32 light[3] = {-0.4f, 0.6f, 0.7f};
  const f32 length = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
  glUniform3f(d.light, light[0] / length, light[1] / length, light[2] / length);
  glActiveTexture(GL_TEXTURE0);
  // A sampler object left on unit 0 would override the filters set on the textures themselves.
  glBindSampler(0, 0);
  glBindVertexArray(d.vao);
  for (int i = 0; i < BenchScene::kMeshes; ++i) {
    const Mtx_t& place = d.scene->places[i];  // row vectors: in memory it is column-major for OpenGL
    f32 mvp[16];
    Multiply(d.viewProj, &place.m[0][0], mvp);
    // The three rows of the turning part are the columns of uRot, because a row-vector matrix read
    // in memory order is the column-major form of its transpose. The translation in row 3 is left
    // out, as normals only turn.
    const f32 rot[9] = {place.m[0][0], place.m[0][1], place.m[0][2], place.m[1][0], place.m[1][1],
                        place.m[1][2], place.m[2][0], place.m[2][1], place.m[2][2]};
    glUniformMatrix4fv(d.mvp, 1, GL_FALSE, mvp);
    glUniformMatrix3fv(d.rot, 1, GL_FALSE, rot);
    glBindTexture(GL_TEXTURE_2D, d.textures[static_cast<size_t>(d.scene->textureOf[i])]);
    glDrawElements(GL_TRIANGLES, d.indexCount, GL_UNSIGNED_SHORT, nullptr);
  }
  glBindVertexArray(0);
}

void DirectGl_Finish() { glFinish(); }
