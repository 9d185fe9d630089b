#pragma once
// Scenario steps for the phone's answers around saving pictures:
//   {"permission": {"name": "android.permission.WRITE_EXTERNAL_STORAGE", "answer": "deny"}}
//     "deny": the permission is taken back and the next requests are refused;
//     "grant": the next request is granted.
//   {"gallery": {"full": true, "read_only": false}}
//     the device's storage is full / the gallery folder refuses writes.
namespace norvane::app {

void RegisterCaptureSteps();

}  // namespace norvane::app
