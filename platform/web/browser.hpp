#pragma once
// What the web build asks of the page's browser. The application runs on a
// worker; these calls run on the page's own thread, where the window is.
#include <string>

namespace platform::web {

// Opens a checked http(s) address in a new browsing context (window.open).
void OpenWindow(const std::string& address);

// Tells the page that the run ended with this exit code, after the output
// is flushed. The page's runtime stays up: static destructors do not run on
// the page's thread, where one waiting for a thread would hang the page.
void ReportExit(int code);

}  // namespace platform::web
