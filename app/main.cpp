// norvane-ar: runs the application headless, driven by a scenario, and
// prints its trace.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "app/analytics_report.hpp"
#include "app/runner.hpp"
#include "platform/services/android.hpp"
#ifdef __EMSCRIPTEN__
#include "platform/web/browser.hpp"
#endif

namespace {
// Turns the command line into RunOptions and returns the process's exit code. The options write
// straight into `o`, so it is complete once parse returns. Bad arguments and exceptions that reach
// this function give 2; otherwise the code is that of the analytics report or of Runner::Run.
int Main(int argc, char** argv) {
  CLI::App cli{"Norvane AR, headless: runs the application at a fixed step and prints its trace"};
  norvane::app::RunOptions o;
  // This pointer, like framesOut and record below, is kept so that the code after parsing can tell
  // an option given with an empty value from one not given at all.
  CLI::Option* scenario = cli.add_option("--scenario", o.scenarioPath, "scenario file (JSON) to drive the run");
  cli.add_option("--device", o.device, "device profile: a name under <assets>/devices or a file path");
  cli.add_option("--room", o.room, "the room the phone stands in: a name under <assets>/rooms or a file path");
  cli.add_option("--assets-dir", o.assetsDir, "the application's read-only data folder")->capture_default_str();
  cli.add_option("--data-dir", o.dataDir, "the application's writable data folder")->capture_default_str();
  cli.add_option("--gallery-dir", o.galleryDir,
                 "folder the saved pictures go to (default: the desktop's pictures folder, in \"NorvaneAR\")");
  cli.add_option("--frames", o.frames, "frames to run (without a scenario; default 300) or to add after it")
      ->check(CLI::NonNegativeNumber);
  cli.add_flag("--time-frames", o.timeFrames,
               "time the --frames added after the scenario until the device has drawn the last one, and report it "
               "on standard error (with --frames-out, the last one's picture is written as timed-last.png)");
  cli.add_option("--fps", o.fps, "fixed frame rate (default 60)")->check(CLI::Range(1, 1000));
  cli.add_flag("--dump", o.dump, "print the loaded scenes, their active objects and the UI state at the end");
  cli.add_flag("--remote-log", o.remoteLog, "forward the log as JSON datagrams (see loggerConfig.json)");
  CLI::Option* framesOut = cli.add_option("--frames-out", o.drawing.framesOut, "folder for the pictures of {\"snapshot\": name} steps");
  CLI::Option* record = cli.add_option("--record", o.drawing.recordDir, "folder to write every Nth frame to (see --every)");
  cli.add_option("--every", o.drawing.every, "with --record: write every Nth frame (default 1)")
      ->check(CLI::PositiveNumber);
  cli.add_flag("--window", o.drawing.window, "show the phone's screen in a window");
  cli.add_option("--marker-engine", o.markerEngine,
                 "how markers are seen: vision (from the camera's pixels) or geometric (from the room); "
                 "default: vision when the run draws")
      ->check(CLI::IsMember({"vision", "geometric"}));
  cli.add_option("--camera-record", o.cameraRecord,
                 "folder to record the camera's frames to (frames.jsonl and a PNG a frame; see README)");
  cli.add_option("--camera-replay", o.cameraReplay, "folder of a camera recording to play back as the camera");
#ifdef __EMSCRIPTEN__
  cli.add_flag("--browser-camera", o.browserCamera,
               "the page's camera (getUserMedia, web/camera.js) as the camera; markers are seen in its pictures");
#endif
  cli.add_flag("--draw", o.drawing.draw, "draw every frame with GL even when no picture is asked for");
#ifdef __EMSCRIPTEN__
  cli.add_flag("--live", o.live, "the page's live run: real time, paced and driven by the page (without a scenario)");
#endif
  // Not part of RunOptions: the setting belongs to the whole process and goes to UrlOpener
  // directly.
  bool desktopUrls = false;
  cli.add_flag("--open-urls", desktopUrls,
               "desktop run: hand opened http(s) addresses to xdg-open as well as tracing them");
  // The subcommand has its own variable and default. A --data-dir placed before the word
  // "analytics" fills o.dataDir instead and does not reach the report.
  std::string reportDataDir = "data";
  CLI::App* report = cli.add_subcommand("analytics", "summarise the stored analytics reports for the maker's analyst");
  report->add_option("--data-dir", reportDataDir, "the application's writable data folder")->capture_default_str();
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // cli.exit prints the help or the error text. It returns 0 for a help request, which is kept,
    // and the library's various error numbers are all turned into 2.
    return cli.exit(e) == 0 ? 0 : 2;
  }
  // Comes before the checks and the runner below, so asking for the report never starts the
  // application.
  if (report->parsed()) return norvane::app::RunAnalyticsReport(reportDataDir, std::cout);
  for (const auto& [option, value] : {std::pair{scenario, &o.scenarioPath}, std::pair{framesOut, &o.drawing.framesOut},
                                      std::pair{record, &o.drawing.recordDir}}) {
    // An empty string in these fields reads as "not asked for", as in DrawingOptions::Wanted, so
    // the run would go on without the pictures the user wanted. An unset shell variable in
    // --record "$DIR" is a typical case: it prints "--record: an empty folder name was given" and
    // returns 2.
    if (option->count() > 0 && value->empty()) {
      std::cerr << "norvane-ar: " << option->get_name() << ": an empty " << (option == scenario ? "file" : "folder")
                << " name was given\n";
      return 2;
    }
  }
  // Set before the runner is made, so the choice already holds for the first address the
  // application opens.
  platform::UrlOpener::SetDesktopOpening(desktopUrls);
  try {
    // On the heap: the page's live run leaves this function for the
    // thread's event loop and keeps running on it.
    auto runner = std::make_unique<norvane::app::Runner>(o, std::cout, std::cerr);
    // On an ordinary return the runner is destroyed as Main ends, so output from its destructor is
    // written before main flushes the streams.
    const int code = runner->Run();
    return code;
  } catch (const std::exception& e) {
    // The runner reports bad input itself; anything else ends the run cleanly.
    std::cerr << "norvane-ar: " << e.what() << '\n';
    return 2;
  }
}
}  // namespace

// Main is kept separate so that each of its return paths passes through this one place, where a
// browser build also reports the code to the page.
int main(int argc, char** argv) {
  const int code = Main(argc, argv);
#ifdef __EMSCRIPTEN__
  // Flushed before the code is reported, so that the output has left the stream buffers by the
  // time the page is told that the run has ended.
  std::cout.flush();
  std::cerr.flush();
  platform::web::ReportExit(code);
#endif
  return code;
}
