#pragma once
// Read-back for the GL backend: a read waits behind a fence for the device
// to finish drawing, then takes its pixels into a buffer from a small pool.
// Poll and Wait belong to the backend's thread (asserted there); a read may
// be dropped, and its buffer given back, on any thread.
#include <epoxy/gl.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/render/backend.hpp"

namespace engine::gl {

// Pixel buffers of finished reads kept for the next ones: a screen-sized
// buffer taken fresh costs the main thread its page faults at every capture.
// Shared with the reads, which may end on any thread and outlive the backend.
class PixelPool {
 public:
  std::vector<Color32> Take(std::size_t count) {
    std::lock_guard lock(mu_);
    for (auto it = spare_.begin(); it != spare_.end(); ++it)
      if (it->capacity() >= count) {
        std::vector<Color32> v = std::move(*it);
        spare_.erase(it);
        return v;
      }
    return {};
  }
  void Give(std::vector<Color32>&& v) {
    if (v.capacity() == 0) return;
    std::lock_guard lock(mu_);
    spare_.push_back(std::move(v));
    if (spare_.size() > 2) spare_.erase(spare_.begin());
  }

 private:
  std::mutex mu_;
  std::vector<std::vector<Color32>> spare_;
};

// Fences of reads dropped on any thread, deleted later on the backend's.
class FenceBin {
 public:
  void Add(GLsync fence) {
    std::lock_guard lock(mu_);
    fences_.push_back(fence);
  }
  void DeleteAll() {
    std::vector<GLsync> dropped;
    {
      std::lock_guard lock(mu_);
      dropped.swap(fences_);
    }
    for (GLsync f : dropped) glDeleteSync(f);
  }

 private:
  std::mutex mu_;
  std::vector<GLsync> fences_;
};

class GlReadback;

// What a read needs of the backend that started it.
class ReadbackOwner {
 public:
  // Takes the read's pixels once the device has passed its fence; false
  // when it has not and `wait` is not asked.
  virtual bool Finish(GlReadback& read, bool wait) = 0;
  virtual void AbandonFence(GLsync fence) = 0;

 protected:
  ~ReadbackOwner() = default;
};

// A read of a target's pixels waiting for the device to pass its fence.
class GlReadback final : public PixelReadback {
 public:
  GlReadback(ReadbackOwner& owner, std::shared_ptr<PixelPool> pool, const GpuLink* target, int x, int y, int width,
             int height, GLsync fence)
      : PixelReadback(width, height),
        fence_(fence),
        owner_(&owner),
        pool_(std::move(pool)),
        target_(target),
        x_(x),
        y_(y) {}
  ~GlReadback() override {
    if (owner_) owner_->AbandonFence(fence_);
    pool_->Give(std::move(pixels_));
  }

  const GpuLink* Target() const { return target_; }
  int X() const { return x_; }
  int Y() const { return y_; }
  // For the owner while it takes the pixels: the buffer they go into, and
  // the fence (none once the owner has deleted it).
  std::vector<Color32>& Buffer() { return pixels_; }
  GLsync fence_;

 private:
  bool Collect(bool wait) override {
    if (!owner_) return true;
    if (!owner_->Finish(*this, wait)) return false;
    owner_ = nullptr;
    return true;
  }
  ReadbackOwner* owner_;  // none once the pixels are taken
  std::shared_ptr<PixelPool> pool_;
  const GpuLink* target_;
  int x_, y_;
};

}  // namespace engine::gl
