#include "platform/web/browser_camera.hpp"

#include <emscripten.h>

#include <algorithm>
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
  void UseSessionLens(std::optional<world::Lens> sessionLens) override { video_.UseSessionLens(sessionLens); }

 private:
  // What the page says of its picture (web/camera.js), then its bytes.
  enum Field { kFormat, kWidth, kHeight, kPlanes, kFullRange = kPlanes + 6, kBt709, kBytes, kFields };

  // The page keeps a picture it has not handed over yet until it fits: the
  // answer is 1 when it was copied, 0 when the video shows nothing new, -1
  // when the buffer is too small for its bytes (said in the header).
  void Fetch() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int answer = MAIN_THREAD_EM_ASM_INT(
          {
            const cam = window.NorvaneCamera;
            const p = cam ? cam.picture() : null;
            if (!p) return 0;
            // (No commas outside parentheses: the code is a macro's argument.)
            const head = [];
            head.push(p.format, p.width, p.height);
            for (let i = 0; i < 3; i++) head.push(p.planes[i] ? p.planes[i].offset : 0, p.planes[i] ? p.planes[i].stride : 0);
            head.push(p.fullRange ? 1 : 0, p.bt709 ? 1 : 0, p.data.length);
            HEAP32.set(head, $0 >> 2);
            if (p.data.length > $2) return -1;
            HEAPU8.set(p.data, $1);
            cam.handedOver();
            return 1;
          },
          head_, buffer_.data(), static_cast<int>(buffer_.size()));
      if (answer == 0) return;
      const auto bytes = static_cast<std::size_t>(std::max(0, head_[kBytes]));
      if (answer < 0) {
        // At most a picture of the largest size the camera takes, four bytes a pixel.
        if (bytes > std::size_t(8192) * 8192 * 4) return;
        buffer_.resize(bytes);
        continue;
      }
      if (head_[kFormat] < 0 || head_[kFormat] > static_cast<int>(camera::VideoPixelFormat::NV12)) return;
      camera::VideoPicture p;
      p.format = static_cast<camera::VideoPixelFormat>(head_[kFormat]);
      p.width = head_[kWidth];
      p.height = head_[kHeight];
      for (int i = 0; i < 3; ++i) {
        p.planes[i].offset = static_cast<std::size_t>(std::max(0, head_[kPlanes + 2 * i]));
        p.planes[i].stride = static_cast<std::size_t>(std::max(0, head_[kPlanes + 2 * i + 1]));
      }
      p.fullRange = head_[kFullRange] != 0;
      p.bt709 = head_[kBt709] != 0;
      p.data = buffer_.data();
      p.size = std::min(bytes, buffer_.size());
      video_.Push(p);  // a picture laid out past its bytes is refused there
      return;
    }
  }

  camera::VideoCamera video_;
  std::vector<std::uint8_t> buffer_;
  int head_[kFields] = {};
};

}  // namespace

std::unique_ptr<camera::CameraSource> MakeBrowserCamera(float shortSideFov, world::Lens before) {
  return std::make_unique<BrowserCamera>(shortSideFov, before);
}

}  // namespace platform::web
