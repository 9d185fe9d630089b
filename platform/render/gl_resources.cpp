/*
 * Compiles GLSL and links it into programs, reporting each failure as GlUnavailable. LinkProgram
 * runs its two sources through CompileShader in turn, so a bad vertex shader is reported before
 * the fragment source is looked at.
 */
#include "platform/render/gl_resources.hpp"

#include <string>

#include "platform/render/gl_backend.hpp"

namespace engine::gl {

Shader CompileShader(GLenum type, const char* source) {
  Shader s(glCreateShader(type));
  if (!s) throw GlUnavailable("GL: glCreateShader failed");
  glShaderSource(s.Id(), 1, &source, nullptr);
  glCompileShader(s.Id());
  GLint ok = 0;
  glGetShaderiv(s.Id(), GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zero-filled, so the message ends cleanly even if the driver writes no log; a longer log is
    // cut to 2047 characters and its terminator.
    char log[2048] = {};
    glGetShaderInfoLog(s.Id(), sizeof log, nullptr, log);
    throw GlUnavailable(std::string("GL: shader does not compile: ") + log);
  }
  return s;
}

Program LinkProgram(const char* vertexSource, const char* fragmentSource) {
  const Shader v = CompileShader(GL_VERTEX_SHADER, vertexSource);
  const Shader f = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
  Program p(glCreateProgram());
  if (!p) throw GlUnavailable("GL: glCreateProgram failed");
  glAttachShader(p.Id(), v.Id());
  glAttachShader(p.Id(), f.Id());
  glLinkProgram(p.Id());
  // The shaders go with the program once it is linked (their names are
  // deleted when this returns).
  glDetachShader(p.Id(), v.Id());
  glDetachShader(p.Id(), f.Id());
  GLint ok = 0;
  // glLinkProgram returns nothing, so the outcome has to be asked for.
  glGetProgramiv(p.Id(), GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p.Id(), sizeof log, nullptr, log);
    throw GlUnavailable(std::string("GL: program does not link: ") + log);
  }
  return p;
}

}  // namespace engine::gl
