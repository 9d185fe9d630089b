#pragma once
// The phone gallery, as a desktop keeps pictures: JPEG files under a gallery
// folder (by default the user's pictures folder, in a folder of the
// application's name), albums as sub-folders.
//
// Two services use it, as the phone's do:
//   GallerySaver    saves an image into a named album, with a completion
//   GalleryToolkit  saves an image into the application's data folder, adds
//                   it to the gallery and raises the static ImageSaved event
// Encoding and writing run on a worker thread; completions and events are
// delivered on the main thread, at the start of a frame (see Options).
//
//   platform::GallerySaver::SaveImageToGallery(picture, "ScreenShot", "shot.jpeg",
//                                              [](const std::string& error) { ... });
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/event.hpp"
#include "platform/render/texture.hpp"

namespace platform {

// The permission a gallery write needs.
inline constexpr const char* kGalleryPermission = "android.permission.WRITE_EXTERNAL_STORAGE";
// The folder of the application's name under the pictures folder.
inline constexpr const char* kGalleryAppFolder = "NorvaneAR";

class Gallery {
 public:
  struct Options {
    // A completion is delivered at the first frame at least this much game
    // time after the request; if the work is not done by then, that frame
    // waits for it. On a phone the encode is long done (a few frames); in a
    // headless run this keeps the timeline independent of the machine.
    double deliveryDelaySeconds = 0.1;
  };

  // The gallery folder (--gallery-dir). Empty: the default, worked out at
  // the first save: `xdg-user-dir PICTURES`, else ~/Pictures, then
  // kGalleryAppFolder inside it.
  static void SetFolder(std::filesystem::path dir);
  static std::filesystem::path Folder();
  static void SetOptions(Options o);
  static Options GetOptions();
  // Free space of the simulated device, in bytes: a file that would go
  // beyond it fails as on a full disk. 0: no limit.
  static void SetFreeSpace(std::uint64_t bytes);
  // Whether the gallery folder refuses writes, as a read-only one would.
  static void SetReadOnly(bool readOnly);

  // Saves still waiting or not yet delivered.
  static std::size_t Pending();
  // Waits for the worker, then delivers every finished save now (tests and
  // shutdown). Main thread.
  static void Flush();

  // The process that writes a hidden part file ("." name ".part-" pid "-" n,
  // renamed into place when whole); 0 when `name` is not a part file.
  static long PartFileOwner(const std::string& name);

  // A file name that is safe as one file in a folder: not empty, no "/",
  // "\\" or control character, not "." or "..", no leading "." or "-", at
  // most 255 bytes.
  static bool IsSafeFileName(const std::string& name);
  // `part` with what could make a file name unsafe replaced by "_": path
  // separators, control characters and "..". Ordinary names are unchanged.
  static std::string SafeNamePart(const std::string& part);
};

class GallerySaver {
 public:
  // Called on the main thread: empty on success, else the reason.
  using Completion = std::function<void(const std::string& error)>;

  // Whether the write permission is granted (no request is made).
  static bool HasPermission();
  // Asks for the write permission when it is missing; true when granted.
  static bool RequestPermission();

  // Saves `image` into `album` under `fileName`. The extension decides the
  // format: ".jpeg" or ".jpg" are JPEG at quality 100. The pixels are
  // copied at once; the caller may reuse the texture. Without the
  // permission the user is asked; when refused nothing is saved, a warning
  // is logged and no completion arrives. A name that exists already gets a
  // counter ("name-2.jpeg"). The file is written under a temporary name
  // and renamed, so a failed save leaves nothing behind.
  static void SaveImageToGallery(const engine::Texture& image, const std::string& album, const std::string& fileName,
                                 Completion completion);
};

class GalleryToolkit {
 public:
  // Raised once per save, on the main thread: the saved file's path, or
  // "DENIED" (permission refused, or the gallery folder refused the file)
  // or "TIMEOUT" (the file could not be written or added).
  static engine::Event<const std::string&>& ImageSaved();
  // The failure texts of ImageSaved.
  static constexpr const char* kDenied = "DENIED";
  static constexpr const char* kTimeout = "TIMEOUT";

  // Encodes `image` as `fileType` ("jpg": JPEG at quality 75; "jpeg": at
  // 100), writes it as fileName + "." + fileType into the application's
  // data folder, then adds it to the gallery folder.
  static void SaveImage(const engine::Texture& image, const std::string& fileName, const std::string& fileType);
};

// JPEG encoding of RGBA pixels stored bottom-up (as textures hold them),
// 4:4:4. Throws std::runtime_error when the encoder fails.
std::vector<unsigned char> EncodeJpeg(const std::vector<engine::Color32>& pixels, int width, int height, int quality);
// Decodes a JPEG into RGBA pixels bottom-up; false when it is not one.
bool DecodeJpeg(const std::vector<unsigned char>& jpeg, std::vector<engine::Color32>& pixels, int& width, int& height);

// The local date and time as the gallery file names carry it:
// "yyyy-MM-dd hh_mm_ss", hh on the 12-hour clock (01 to 12, no AM/PM).
std::string GalleryTimestamp(std::chrono::system_clock::time_point t);

}  // namespace platform
