#include "platform/web/browser_camera.hpp"

#include <emscripten.h>

#include <cstdint>
#include <vector>

namespace platform::web {

namespace {

class BrowserCamera final : public camera::CameraSource {
 public:
  BrowserCamera(float shortSideFov, world::Lens before) : video_(shortSideFov, before) {}
  std::string Name() const override { return "browser"; }
  world::Lens Lens() const override { return video_.Lens(); }
  camera::CameraFrame Next(long long index, float dt) override {
    Fetch();
    return video_.Next(index, dt);
  }

 private:
  // The page keeps a picture it has not handed over yet until it fits: the
  // answer is its size (width << 16 | height), negative when the buffer was
  // too small, 0 when the video shows nothing new.
  void Fetch() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int answer = MAIN_THREAD_EM_ASM_INT(
          {
            const cam = window.NorvaneCamera;
            const p = cam ? cam.picture() : null;
            if (!p) return 0;
            const size = (p.width << 16) | p.height;
            if (p.data.length > $1) return -size;
            HEAPU8.set(p.data, $0);
            cam.handedOver();
            return size;
          },
          buffer_.data(), static_cast<int>(buffer_.size()));
      if (answer == 0) return;
      const int size = answer < 0 ? -answer : answer;
      const int width = size >> 16, height = size & 0xffff;
      if (answer > 0) {
        video_.Push(buffer_.data(), width, height);
        return;
      }
      buffer_.resize(std::size_t(width) * std::size_t(height) * 4);
    }
  }

  camera::VideoCamera video_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<camera::CameraSource> MakeBrowserCamera(float shortSideFov, world::Lens before) {
  return std::make_unique<BrowserCamera>(shortSideFov, before);
}

}  // namespace platform::web
