#pragma once
// The GL backend's state cache.
#include <epoxy/gl.h>

#include <array>
#include <cstddef>

namespace engine::gl {

// GL state as this backend last set it: a call reaches the driver only when
// it changes something. Whatever else touches GL (presenting to a window,
// a caller given the context) makes it forget, so nothing stale is trusted.
class GlStateCache {
 public:
  // Counts the calls it lets through into `issued`.
  explicit GlStateCache(std::size_t& issued) : issued_(&issued) {}
  void Invalidate() { *this = GlStateCache(*issued_); }

  void Enable(GLenum cap, bool on) {
    int& v = caps_[CapIndex(cap)];
    if (v == (on ? 1 : 0)) return;
    v = on ? 1 : 0;
    ++*issued_;
    on ? glEnable(cap) : glDisable(cap);
  }
  void BlendFunc(GLenum srcRgb, GLenum dstRgb, GLenum srcA, GLenum dstA) {
    const std::array<GLenum, 4> want{srcRgb, dstRgb, srcA, dstA};
    if (blendKnown_ && blend_ == want) return;
    blend_ = want;
    blendKnown_ = true;
    ++*issued_;
    glBlendFuncSeparate(srcRgb, dstRgb, srcA, dstA);
  }
  void FrontFace(GLenum f) { Set(frontFace_, static_cast<long long>(f), [&] { glFrontFace(f); }); }
  void DepthMask(GLboolean on) { Set(depthMask_, on ? 1 : 0, [&] { glDepthMask(on); }); }
  void DepthFunc(GLenum f) { Set(depthFunc_, static_cast<long long>(f), [&] { glDepthFunc(f); }); }
  void ColorMask(GLboolean on) { Set(colorMask_, on ? 1 : 0, [&] { glColorMask(on, on, on, on); }); }
  void StencilMask(GLuint m) { Set(stencilMask_, m, [&] { glStencilMask(m); }); }
  void StencilFunc(GLenum f, GLint ref, GLuint mask) {
    const long long key = (static_cast<long long>(f) << 40) ^ (static_cast<long long>(ref & 0xff) << 32) ^ mask;
    Set(stencilFunc_, key, [&] { glStencilFunc(f, ref, mask); });
  }
  void StencilOp(GLenum fail, GLenum zfail, GLenum pass) {
    const long long key = (static_cast<long long>(fail) << 40) ^ (static_cast<long long>(zfail) << 20) ^ pass;
    Set(stencilOp_, key, [&] { glStencilOp(fail, zfail, pass); });
  }
  void UseProgram(GLuint p) { Set(program_, p, [&] { glUseProgram(p); }); }
  void BindVertexArray(GLuint v) { Set(vao_, v, [&] { glBindVertexArray(v); }); }
  void ActiveTexture(int unit) {
    Set(activeUnit_, unit, [&] { glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit)); });
  }
  // Binds `id` on texture unit `unit` (0 or 1), switching units only when a
  // bind is issued.
  void BindTexture(int unit, GLuint id) {
    long long& slot = texture_[static_cast<std::size_t>(unit)];
    if (slot == id) return;
    ActiveTexture(unit);
    slot = id;
    ++*issued_;
    glBindTexture(GL_TEXTURE_2D, id);
  }
  // Binds `id` on the active unit, made unit 0, for calls that edit the
  // bound texture (uploads, sampling parameters).
  void BindForEditing(GLuint id) {
    ActiveTexture(0);
    BindTexture(0, id);
  }
  // A deleted name reads as unbound in GL, and may come back for another
  // object: forget it wherever it is held.
  void Deleted(GLuint textureOrVao) {
    for (long long& t : texture_)
      if (t == textureOrVao) t = kUnknown;
    if (vao_ == textureOrVao) vao_ = kUnknown;
  }

 private:
  static constexpr long long kUnknown = -1;
  static constexpr int kUnits = 2;
  template <typename F>
  void Set(long long& slot, long long want, F&& call) {
    if (slot == want) return;
    slot = want;
    ++*issued_;
    call();
  }
  static std::size_t CapIndex(GLenum cap) {
    switch (cap) {
      case GL_BLEND:
        return 0;
      case GL_DEPTH_TEST:
        return 1;
      case GL_STENCIL_TEST:
        return 2;
      case GL_CULL_FACE:
        return 4;
      default:
        return 3;  // GL_SCISSOR_TEST
    }
  }
  std::size_t* issued_;
  std::array<int, 5> caps_{-1, -1, -1, -1, -1};
  std::array<GLenum, 4> blend_{};
  bool blendKnown_ = false;
  long long depthMask_ = kUnknown, depthFunc_ = kUnknown, colorMask_ = kUnknown, stencilMask_ = kUnknown;
  long long stencilFunc_ = kUnknown, stencilOp_ = kUnknown, program_ = kUnknown, vao_ = kUnknown;
  long long activeUnit_ = kUnknown, frontFace_ = kUnknown;
  std::array<long long, kUnits> texture_{kUnknown, kUnknown};
};

}  // namespace engine::gl
