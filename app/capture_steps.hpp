#pragma once
// Scenario steps for the phone's answers around saving pictures:
//   {"permission": {"name": "android.permission.WRITE_EXTERNAL_STORAGE", "answer": "deny"}}
//     "deny": the permission is taken back and the next requests are refused;
//     "grant": the next request is granted.
//   {"gallery": {"full": true, "read_only": false}}
//     the device's storage is full / the gallery folder refuses writes.
// and an expectation of the files on disk:
//   {"expect": {"gallery": {"album": "ScreenShot", "files": 2, "screen_size": true}}}
//     exactly that many pictures saved into the album (omitted: the gallery
//     folder itself) in this run, each a whole JPEG, of the screen's size or
//     of "size": [width, height]; and no partial file left there.
#include <filesystem>
#include <string>

namespace norvane::app {

void RegisterCaptureSteps();

// What a "gallery" expectation checks in one folder: `files` pictures
// (.jpeg, .jpg) written since `since`, each a whole JPEG, of width x height
// unless width is 0, and no partial file. Empty when met, else the problems.
std::string CheckSavedPictures(const std::filesystem::path& folder, long long files, int width, int height,
                               std::filesystem::file_time_type since);

}  // namespace norvane::app
