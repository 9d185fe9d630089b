#pragma once
// GL objects owned by small types: each deletes its name when it goes, so an
// error part-way through making several (a shader that does not compile, a
// program that does not link, a backend whose set-up throws half-way) leaves
// nothing behind. For the GL backend and its tests; a context must be current
// wherever these are made or dropped.
#include <epoxy/gl.h>

#include <utility>

namespace engine::gl {

template <void (*Delete)(GLuint)>
class Name {
 public:
  Name() = default;
  explicit Name(GLuint id) : id_(id) {}
  Name(Name&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  Name& operator=(Name&& o) noexcept {
    if (this != &o) {
      Reset();
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Name(const Name&) = delete;
  Name& operator=(const Name&) = delete;
  ~Name() { Reset(); }

  GLuint Id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void Reset() {
    if (id_) Delete(id_);
    id_ = 0;
  }

 private:
  GLuint id_ = 0;
};

namespace detail {
inline void DeleteShader(GLuint id) {
  glDeleteShader(id);
}
inline void DeleteProgram(GLuint id) {
  glDeleteProgram(id);
}
inline void DeleteTexture(GLuint id) {
  glDeleteTextures(1, &id);
}
inline void DeleteBuffer(GLuint id) {
  glDeleteBuffers(1, &id);
}
inline void DeleteVertexArray(GLuint id) {
  glDeleteVertexArrays(1, &id);
}
inline void DeleteFramebuffer(GLuint id) {
  glDeleteFramebuffers(1, &id);
}
inline void DeleteRenderbuffer(GLuint id) {
  glDeleteRenderbuffers(1, &id);
}
}  // namespace detail

using Shader = Name<detail::DeleteShader>;
using Program = Name<detail::DeleteProgram>;
using Texture = Name<detail::DeleteTexture>;
using Buffer = Name<detail::DeleteBuffer>;
using VertexArray = Name<detail::DeleteVertexArray>;
using Framebuffer = Name<detail::DeleteFramebuffer>;
using Renderbuffer = Name<detail::DeleteRenderbuffer>;

// A new name of each kind, owned.
namespace detail {
template <class Owned>
Owned Made(void (*generate)(GLsizei, GLuint*)) {
  GLuint id = 0;
  generate(1, &id);
  return Owned(id);
}
}  // namespace detail
inline Texture MakeTexture() {
  return detail::Made<Texture>(glGenTextures);
}
inline Buffer MakeBuffer() {
  return detail::Made<Buffer>(glGenBuffers);
}
inline VertexArray MakeVertexArray() {
  return detail::Made<VertexArray>(glGenVertexArrays);
}
inline Framebuffer MakeFramebuffer() {
  return detail::Made<Framebuffer>(glGenFramebuffers);
}
inline Renderbuffer MakeRenderbuffer() {
  return detail::Made<Renderbuffer>(glGenRenderbuffers);
}

// Compiles a shader; throws GlUnavailable with the compiler's log when it
// does not compile (the shader is deleted first).
Shader CompileShader(GLenum type, const char* source);
// Compiles and links a program; throws GlUnavailable with the log when
// either shader does not compile or the program does not link, leaving no
// shader or program behind.
Program LinkProgram(const char* vertexSource, const char* fragmentSource);

}  // namespace engine::gl
