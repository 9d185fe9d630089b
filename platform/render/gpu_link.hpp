#pragma once
// A CPU resource's tie to the backend that keeps a GPU copy of it (a mesh's
// vertex buffer, a texture's image, a render texture's framebuffer). When the
// resource goes the backend drops its copy; when the backend goes first it
// cuts the tie. A copy of a resource starts untied.
namespace engine {

class RenderBackend;

class GpuLink {
 public:
  GpuLink() = default;
  GpuLink(const GpuLink&) {}
  GpuLink& operator=(const GpuLink&) { return *this; }
  ~GpuLink();

  RenderBackend* Owner() const { return owner_; }

 private:
  // Backends only (through RenderBackend::Tie).
  friend class RenderBackend;
  void Tie(RenderBackend* b) { owner_ = b; }
  RenderBackend* owner_ = nullptr;
};

}  // namespace engine
