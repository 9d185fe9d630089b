#pragma once
// What the web build asks of the page's browser. The application runs on a
// worker; these calls run on the page's own thread, where the window is.
#include <chrono>
#include <string>

namespace platform::web {

// Opens a checked http(s) address in a new browsing context (window.open).
void OpenWindow(const std::string& address);

// Tells the page that the run ended with this exit code, after the output
// is flushed. The page's runtime stays up: static destructors do not run on
// the page's thread, where one waiting for a thread would hang the page.
void ReportExit(int code);

// Sends `body` (JSON text) as one HTTP POST to `address` (an http(s)
// address, or a path on the page's server) from the calling thread, and
// waits for the answer at most `timeout`. Returns the HTTP status, 0 when
// none came (no network, refused, timed out). Only on a worker thread: the
// page's own thread may not wait.
int PostJson(const std::string& address, const std::string& body, std::chrono::milliseconds timeout);

// Whether the page keeps the writable data folder in a persistent store
// (a scenario played as a test runs on a fresh folder of its own).
bool HasPersistentStore();

// Asks the page to store the writable data folder in its persistent store
// now and waits until it is stored, at most `timeout`. The caller makes
// sure nothing in the folder changes until this returns (the store copies
// the files as they are when it runs). `file` is the file that changed.
// False when the page has no persistent store, or storing failed or did
// not finish in time. Only on a worker thread.
bool PersistDataFolder(const std::string& file, std::chrono::milliseconds timeout);

// Offers a picture just saved in the gallery folder to the user: the page
// shows it, and a tap shares it (where the browser shares files) or
// downloads it under its own name. `album` is the gallery album it is in
// ("" at the top).
void OfferPicture(const std::string& path, const std::string& album);

}  // namespace platform::web
