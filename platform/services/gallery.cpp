#include "platform/services/gallery.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/io/trace.hpp"
#include "platform/render/backend.hpp"
#include "platform/services/android.hpp"
#include "platform/services/app_paths.hpp"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser.hpp"
#endif

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

namespace {

// Renames without replacing a file already there: EEXIST when the name is taken.
int RenameNoReplace(const char* from, const char* to) {
#ifdef __EMSCRIPTEN__
  // The page's file system belongs to the page alone, with no exclusive
  // rename and no hard links: nothing else can take the name in between.
  struct stat st {};
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from, to);
#else
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#endif
}

// ---- encoding -----------------------------------------------------------------

struct TjHandle {
  explicit TjHandle(tjhandle h) : h(h) {}
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
  tjhandle h;
};

// ---- the default folder ------------------------------------------------------

// `xdg-user-dir PICTURES`, run without a shell; empty when it is missing or
// names no folder of its own (it answers the home folder then).
std::string XdgPictures() {
#ifdef __EMSCRIPTEN__
  // A page starts no programs: the folder is the page's own.
  return {};
#else
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char prog[] = "xdg-user-dir";
  char arg[] = "PICTURES";
  char* argv[] = {prog, arg, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, prog, &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  std::string text;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0 && text.size() < 65536)
      text.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text.clear();
  }
  ::close(out[0]);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const char* home = std::getenv("HOME");
  if (text.empty() || text.front() != '/' || (home && fs::path(text) == fs::path(home))) return {};
  return text;
#endif
}

fs::path DefaultFolder() {
  std::string pictures = XdgPictures();
  if (pictures.empty()) {
    const char* home = std::getenv("HOME");
    pictures = (fs::path(home && *home ? home : "/tmp") / "Pictures").string();
  }
  return fs::path(pictures) / kGalleryAppFolder;
}

// ---- writing -------------------------------------------------------------------

struct Written {
  bool ok = false;
  bool refused = false;  // the folder refused the file (permission, read-only, not a folder)
  std::string path;      // on success
  std::string error;     // otherwise
};

// Of a picture's name, what its part file's name keeps: "." + this + ".part-"
// + a process id and a counter stays within 255 bytes.
constexpr std::size_t kPartNameKeep = 200;

bool IsRefusal(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ENOTDIR || err == EEXIST;
}

Written Failure(const std::string& what, const fs::path& p, int err) {
  Written w;
  w.refused = IsRefusal(err);
  w.error = what + " " + p.string() + ": " + std::strerror(err);
  return w;
}

// `name` with a counter before the extension: "a.jpeg", 2 -> "a-2.jpeg".
std::string Numbered(const std::string& name, int n) {
  if (n <= 1) return name;
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  return stem + "-" + std::to_string(n) + ext;
}

// Writes `bytes` as `name` in `dir` without ever replacing a file: under a
// hidden temporary name first, then moved to the first free name of
// name, name-2, name-3, ... A failure leaves nothing behind.
struct Device {
  std::uint64_t freeSpace = 0;  // 0: no limit
  bool readOnly = false;
};

// Removes, once per folder and process, the part files that processes which
// no longer run left behind (killed in the middle of a save): nothing else
// ever would, and they would stay in the user's gallery for good.
void SweepDeadPartFiles(const fs::path& dir) {
  static std::mutex mu;
  static std::set<std::string> swept;
  {
    std::lock_guard lock(mu);
    if (!swept.insert(dir.string()).second) return;
  }
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    const long pid = Gallery::PartFileOwner(file);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
  }
}

Written WriteUnique(const fs::path& dir, const std::string& name, const std::vector<unsigned char>& bytes,
                    Device device) {
  const std::uint64_t freeSpace = device.freeSpace;
  if (device.readOnly) return Failure("cannot write in", dir, EROFS);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Failure("cannot create folder", dir, ec.value());
  SweepDeadPartFiles(dir);
  static std::atomic<unsigned> serial{0};
  // The hidden name keeps within a file name's 255 bytes for every name that
  // is itself within them: the name is cut for it.
  std::string part = ".";
  part.append(name, 0, std::min(name.size(), kPartNameKeep));
  part += fmt::format(".part-{}-{}", ::getpid(), serial.fetch_add(1));
  const fs::path tmp = dir / part;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Failure("cannot write in", dir, errno);
  std::size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    std::size_t chunk = bytes.size() - done;
    // A device with a set amount of free space refuses what goes beyond it.
    if (freeSpace > 0 && done + chunk > freeSpace) {
      if (done >= freeSpace) {
        err = ENOSPC;
        break;
      }
      chunk = static_cast<std::size_t>(freeSpace - done);
    }
    const ssize_t n = ::write(fd, bytes.data() + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return Failure("cannot write", dir / name, err);
  }
  for (int n = 1; n < 10000; ++n) {
    const fs::path target = dir / Numbered(name, n);
    if (RenameNoReplace(tmp.c_str(), target.c_str()) == 0) {
      Written w;
      w.ok = true;
      w.path = target.string();
      return w;
    }
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // No exclusive rename on this file system: a hard link is exclusive too.
      if (::link(tmp.c_str(), target.c_str()) == 0) {
        ::unlink(tmp.c_str());
        Written w;
        w.ok = true;
        w.path = target.string();
        return w;
      }
      if (errno == EEXIST) continue;
    }
    const int e = errno;
    ::unlink(tmp.c_str());
    return Failure("cannot name", target, e);
  }
  ::unlink(tmp.c_str());
  return Failure("no free name for", dir / name, EEXIST);
}

// ---- the worker and the delivery ---------------------------------------------------

struct Job {
  std::function<void()> work;     // worker thread
  std::function<void()> deliver;  // main thread, after `work`
  // Pixels still on their way from the device: the job waits for them on
  // the main thread (polled each frame) before the worker may start.
  std::shared_ptr<engine::PixelReadback> pixels;
  double deadline = 0;        // game time
  std::weak_ptr<int> engine;  // the engine it is delivered in
  bool queued = false;        // main thread: handed to the worker
  bool done = false;
};

class Service {
 public:
  static Service& Get() {
    static Service s;
    return s;
  }

  ~Service() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  void SetFolder(fs::path dir) {
    std::lock_guard lock(mu_);
    folder_ = std::move(dir);
  }
  fs::path Folder() {
    std::lock_guard lock(mu_);
    if (folder_.empty()) folder_ = DefaultFolder();
    return folder_;
  }
  void SetOptions(Gallery::Options o) {
    std::lock_guard lock(mu_);
    options_ = o;
  }
  Gallery::Options Options() {
    std::lock_guard lock(mu_);
    return options_;
  }
  std::uint64_t FreeSpace() {
    std::lock_guard lock(mu_);
    return freeSpace_;
  }
  void SetFreeSpace(std::uint64_t b) {
    std::lock_guard lock(mu_);
    freeSpace_ = b;
  }
  bool ReadOnly() {
    std::lock_guard lock(mu_);
    return readOnly_;
  }
  void SetReadOnly(bool r) {
    std::lock_guard lock(mu_);
    readOnly_ = r;
  }

  // Main thread: queues `work` for the worker, once `pixels` (if any) have
  // arrived, and `deliver` for a frame.
  void Submit(std::function<void()> work, std::function<void()> deliver,
              std::shared_ptr<engine::PixelReadback> pixels = nullptr) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->deliver = std::move(deliver);
    job->pixels = std::move(pixels);
    const bool haveEngine = engine::Engine::HasCurrent();
    if (haveEngine) {
      Hook(engine::Engine::Current());
      job->engine = token_;
      job->deadline = engine::Engine::Current().GameTime() + Options().deliveryDelaySeconds;
    }
    inFlight_.push_back(std::move(job));
    Feed(false);
  }

  std::size_t Pending() const { return inFlight_.size(); }

  // Main thread: delivers the jobs whose time has come, in request order,
  // waiting for the worker where one is not finished yet. `all` delivers
  // every job regardless of its time.
  void Deliver(bool all) {
    Feed(all);
    const double now = engine::Engine::HasCurrent() ? engine::Engine::Current().GameTime() : 0;
    while (!inFlight_.empty()) {
      std::shared_ptr<Job> job = inFlight_.front();
      if (!all && !Due(*job, now)) break;
      {
        std::unique_lock lock(mu_);
        done_.wait(lock, [&] { return job->done; });
      }
      inFlight_.pop_front();
      // A save requested under an engine that is gone has nobody to tell.
      if (job->engine.expired() && !all) continue;
      if (job->deliver) job->deliver();
    }
  }

 private:
  static bool Due(const Job& job, double now) { return job.engine.expired() || now + 1e-9 >= job.deadline; }

  // Main thread: hands the worker, in request order, the jobs whose pixels
  // have arrived. A job that is due (or every job, with `all`) waits for its
  // pixels; the first one still waiting otherwise holds the later ones back,
  // so files are written in the order they were asked for.
  void Feed(bool all) {
    const double now = engine::Engine::HasCurrent() ? engine::Engine::Current().GameTime() : 0;
    for (const std::shared_ptr<Job>& job : inFlight_) {
      if (job->queued) continue;
      if (job->pixels && !job->pixels->Poll()) {
        if (!all && !Due(*job, now)) break;
        job->pixels->Wait();
      }
      job->queued = true;
      job->pixels.reset();  // the work holds what it needs
      {
        std::lock_guard lock(mu_);
        if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
        queue_.push_back(job);
      }
      wake_.notify_all();
    }
  }

  void Hook(engine::Engine& e) {
    if (hooked_ == &e && hook_.Connected()) return;
    hooked_ = &e;
    token_ = std::make_shared<int>(0);
    hook_ = e.Phase(engine::FramePhase::Services).Connect([this] { Deliver(false); });
  }

  void Run() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        job->work();
      } catch (...) {
        // The work records its own failures; nothing may end the worker.
      }
      {
        std::lock_guard lock(mu_);
        job->done = true;
      }
      done_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_, done_;
  std::deque<std::shared_ptr<Job>> queue_;     // waiting for the worker
  std::deque<std::shared_ptr<Job>> inFlight_;  // main thread: not yet delivered
  std::thread worker_;
  bool stop_ = false;
  fs::path folder_;
  Gallery::Options options_;
  std::uint64_t freeSpace_ = 0;
  bool readOnly_ = false;
  engine::Engine* hooked_ = nullptr;
  engine::ScopedConnection hook_;
  std::shared_ptr<int> token_;
};

bool HasJpegExtension(const std::string& name) {
  auto ends = [&](const char* ext) {
    const std::size_t n = std::strlen(ext);
    if (name.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != ext[i]) return false;
    return true;
  };
  return ends(".jpeg") || ends(".jpg");
}

std::string Relative(const std::string& path) {
  std::error_code ec;
  fs::path r = fs::relative(path, Service::Get().Folder(), ec);
  return ec || r.empty() ? path : r.string();
}

// A page's pictures stay in the page's memory: the user is offered each one
// saved, to keep (download) or share. A desktop's are in its pictures folder.
void OfferToUser([[maybe_unused]] const std::string& path, [[maybe_unused]] const std::string& album) {
#ifdef __EMSCRIPTEN__
  web::OfferPicture(path, album);
#endif
}

// Encodes on the worker; the outcome is read by the delivery. The pixels are
// a copy of the image's, or a read-back still on its way from the device
// (the worker only starts once it has arrived).
struct Encoded {
  explicit Encoded(const engine::Texture& image) : width(image.Width()), height(image.Height()) {
    const auto* picture = dynamic_cast<const engine::Texture2D*>(&image);
    if (picture && picture->PendingRead())
      readback = picture->PendingRead();
    else
      pixels = image.Pixels32();
  }
  std::vector<unsigned char> Jpeg(int quality) const {
    return EncodeJpeg(readback ? readback->Pixels() : pixels, width, height, quality);
  }
  void Drop() {
    pixels = {};
    readback.reset();
  }
  std::vector<engine::Color32> pixels;
  std::shared_ptr<engine::PixelReadback> readback;
  int width = 0, height = 0;
};

}  // namespace

// ---- Gallery --------------------------------------------------------------------

void Gallery::SetFolder(fs::path dir) {
  Service::Get().SetFolder(std::move(dir));
}
fs::path Gallery::Folder() {
  return Service::Get().Folder();
}
void Gallery::SetOptions(Options o) {
  Service::Get().SetOptions(o);
}
Gallery::Options Gallery::GetOptions() {
  return Service::Get().Options();
}
void Gallery::SetFreeSpace(std::uint64_t bytes) {
  Service::Get().SetFreeSpace(bytes);
}
void Gallery::SetReadOnly(bool readOnly) {
  Service::Get().SetReadOnly(readOnly);
}
std::size_t Gallery::Pending() {
  return Service::Get().Pending();
}
void Gallery::Flush() {
  Service::Get().Deliver(true);
}

long Gallery::PartFileOwner(const std::string& name) {
  if (name.empty() || name.front() != '.') return 0;
  const std::size_t at = name.rfind(".part-");
  if (at == std::string::npos) return 0;
  long pid = 0;
  std::size_t i = at + 6;
  for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && pid < 100000000; ++i)
    pid = pid * 10 + (name[i] - '0');
  return i < name.size() && name[i] == '-' && pid > 0 ? pid : 0;
}

bool Gallery::IsSafeFileName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  if (name.front() == '.' || name.front() == '-') return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  return true;
}

std::string Gallery::SafeNamePart(const std::string& part) {
  std::string out;
  out.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(part[i]);
    if (c == '.' && i + 1 < part.size() && part[i + 1] == '.') {
      out += '_';
      while (i + 1 < part.size() && part[i + 1] == '.') ++i;
    } else if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) {
      out += '_';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// ---- GallerySaver -----------------------------------------------------------------

bool GallerySaver::HasPermission() {
  return Permissions::HasUserAuthorizedPermission(kGalleryPermission);
}

bool GallerySaver::RequestPermission() {
  if (HasPermission()) return true;
  Permissions::RequestUserPermission(kGalleryPermission);
  return HasPermission();
}

void GallerySaver::SaveImageToGallery(const engine::Texture& image, const std::string& album,
                                      const std::string& fileName, Completion completion) {
  if (!RequestPermission()) {
    engine::Log::Warning("[Gallery] Storage permission refused: " + fileName + " was not saved");
    Trace::Action("gallery-save-refused", album + "/" + fileName);
    return;
  }
  auto result = std::make_shared<Written>();
  if (!Gallery::IsSafeFileName(fileName) || !(album.empty() || Gallery::IsSafeFileName(album)) ||
      !HasJpegExtension(fileName)) {
    result->error = "not a safe JPEG file name: \"" + fileName + "\" in album \"" + album + "\"";
  }
  auto encoded = std::make_shared<Encoded>(image);
  const fs::path dir = album.empty() ? Gallery::Folder() : Gallery::Folder() / album;
  const Device device{Service::Get().FreeSpace(), Service::Get().ReadOnly()};
  Service::Get().Submit(
      [result, encoded, dir, fileName, device] {
        if (!result->error.empty()) return;
        try {
          *result = WriteUnique(dir, fileName, encoded->Jpeg(100), device);
        } catch (const std::exception& e) {
          result->error = std::string("cannot encode ") + fileName + ": " + e.what();
        }
        encoded->Drop();
      },
      [result, album, fileName, completion = std::move(completion)] {
        if (result->ok) {
          Trace::Action("gallery-save", Relative(result->path));
          OfferToUser(result->path, album);
        } else {
          engine::Log::Warning("[Gallery] " + fileName + " was not saved: " + result->error);
          Trace::Action("gallery-save-failed", fileName);
        }
        if (completion) completion(result->ok ? std::string() : result->error);
      },
      encoded->readback);
}

// ---- GalleryToolkit -----------------------------------------------------------------

engine::Event<const std::string&>& GalleryToolkit::ImageSaved() {
  static engine::Event<const std::string&> ev;
  return ev;
}

void GalleryToolkit::SaveImage(const engine::Texture& image, const std::string& fileName, const std::string& fileType) {
  const std::string name = fileName + "." + fileType;
  auto raise = [](const std::string& what) { ImageSaved().Raise(what); };
  if (!GallerySaver::RequestPermission()) {
    engine::Log::Warning("[Gallery] Storage permission refused: " + name + " was not saved");
    Trace::Action("gallery-save-refused", name);
    // Still at the end of a save routine, as every outcome is.
    Service::Get().Submit([] {}, [raise] { raise(GalleryToolkit::kDenied); });
    return;
  }
  auto result = std::make_shared<Written>();
  const int quality = fileType == "jpg" ? 75 : 100;
  if (!Gallery::IsSafeFileName(name) || (fileType != "jpg" && fileType != "jpeg"))
    result->error = "not a safe JPEG file name: \"" + name + "\"";
  auto encoded = std::make_shared<Encoded>(image);
  const fs::path privateDir = AppPaths::DataDir();
  const fs::path gallery = Gallery::Folder();
  const Device device{Service::Get().FreeSpace(), Service::Get().ReadOnly()};
  Service::Get().Submit(
      [result, encoded, privateDir, gallery, name, quality, device] {
        if (!result->error.empty()) return;
        try {
          const std::vector<unsigned char> jpeg = encoded->Jpeg(quality);
          encoded->Drop();
          Written own = WriteUnique(privateDir, name, jpeg, Device{device.freeSpace, false});
          if (!own.ok) {
            *result = own;
            return;
          }
          // Added to the gallery: the same bytes under the gallery folder. A
          // save the gallery refuses leaves nothing anywhere, the data
          // folder's copy included.
          *result = WriteUnique(gallery, fs::path(own.path).filename().string(), jpeg, device);
          if (!result->ok) ::unlink(own.path.c_str());
        } catch (const std::exception& e) {
          result->error = std::string("cannot encode ") + name + ": " + e.what();
        }
      },
      [result, name, raise] {
        if (result->ok) {
          Trace::Action("gallery-save", Relative(result->path));
          OfferToUser(result->path, "");
          raise(result->path);
          return;
        }
        engine::Log::Warning("[Gallery] " + name + " was not saved: " + result->error);
        Trace::Action("gallery-save-failed", name);
        raise(result->refused ? GalleryToolkit::kDenied : GalleryToolkit::kTimeout);
      },
      encoded->readback);
}

// ---- JPEG -------------------------------------------------------------------------------

std::vector<unsigned char> EncodeJpeg(const std::vector<engine::Color32>& pixels, int width, int height, int quality) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw std::runtime_error("no pixels to encode");
  TjHandle tj(tjInitCompress());
  if (!tj.h) throw std::runtime_error("the JPEG encoder could not start");
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  static_assert(sizeof(engine::Color32) == 4);
  const int rc = tjCompress2(tj.h, reinterpret_cast<const unsigned char*>(pixels.data()), width, 0, height, TJPF_RGBA,
                             &buf, &size, TJSAMP_444, quality, TJFLAG_BOTTOMUP);
  if (rc != 0) {
    const std::string why = tjGetErrorStr2(tj.h);
    if (buf) tjFree(buf);
    throw std::runtime_error(why);
  }
  std::vector<unsigned char> out(buf, buf + size);
  tjFree(buf);
  return out;
}

bool DecodeJpeg(const std::vector<unsigned char>& jpeg, std::vector<engine::Color32>& pixels, int& width, int& height) {
  TjHandle tj(tjInitDecompress());
  if (!tj.h || jpeg.empty()) return false;
  int sub = 0, space = 0;
  if (tjDecompressHeader3(tj.h, jpeg.data(), jpeg.size(), &width, &height, &sub, &space) != 0) return false;
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), engine::Color32{});
  return tjDecompress2(tj.h, jpeg.data(), jpeg.size(), reinterpret_cast<unsigned char*>(pixels.data()), width, 0,
                       height, TJPF_RGBA, TJFLAG_BOTTOMUP) == 0;
}

std::string GalleryTimestamp(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  ::localtime_r(&tt, &tm);
  const int h12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char buf[72];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d_%02d_%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, h12,
                tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace platform
