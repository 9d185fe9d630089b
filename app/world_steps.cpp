/*
 * Lets a scenario move the phone and place or remove markers in the simulated room, checks
 * expectations about poses, marker statuses and surfaces, and prints the state of the world.
 * Validators read the step's JSON through Fields with the same limits the runners use later, so a
 * bad value is reported as a reason before the step acts. The runners change the World inside
 * InputThenFrame. The checks then compare the world with the expected values and gather the
 * mismatches in one string, which is empty when the expectation holds.
 */
#include "app/world_steps.hpp"

#include <fmt/format.h>

#include <ostream>
#include <set>

#include "app/runner.hpp"
#include "platform/io/input_file.hpp"
#include "platform/services/ar_kit.hpp"
#include "platform/services/marker_engine.hpp"
#include "platform/world/json_fields.hpp"
#include "platform/world/room_loader.hpp"
#include "platform/world/world.hpp"

namespace norvane::app {

using nlohmann::json;
using platform::world::FieldError;
using platform::world::Fields;
using platform::world::World;

namespace {

// Names and texts from the scenario or the scenes, quoted for a message:
// escaped (no line breaks or direction controls reach the terminal) and cut.
std::string Q(std::string_view s) {
  return platform::ExcerptText(s, 120);
}

// Runs a world reader and turns its field errors into the step's reason.
template <class F>
auto Checked(F&& f) {
  // StepValidator promises std::invalid_argument, so a FieldError must not get past this point.
  // Other exceptions pass through unchanged.
  try {
    return f();
  } catch (const FieldError& e) {
    throw std::invalid_argument(e.What());
  }
}

void ValidateCamera(const json& s) {
  // s is the whole step object, so a second key here is a stray one beside "camera".
  if (s.size() != 1) throw std::invalid_argument("a camera step has only the \"camera\" key");
  Checked([&] {
    Fields f(s["camera"], "camera");
    f.Only({"position", "look_at", "over", "tremor"});
    // The two differ when exactly one is given, and the error names the one left out: with only
    // "position" present it points at camera.look_at.
    if (f.Has("position") != f.Has("look_at"))
      throw FieldError{f.Has("position") ? "camera.look_at" : "camera.position", "give both position and look_at"};
    if (!f.Has("position") && !f.Has("tremor"))
      throw FieldError{"camera", "expected \"position\" and \"look_at\", or \"tremor\""};
    // The values read here are dropped, because reading them is the check. RunCamera repeats the
    // same limits, and the two have to change together.
    if (f.Has("position")) {
      f.Vec3("position", 100);
      f.Vec3("look_at", 100);
    }
    f.Number("over", 0, 600, 0);
    f.Number("tremor", 0, 0.05, 0);
    return 0;
  });
}

void ValidateMarker(const json& s) {
  if (s.size() != 1) throw std::invalid_argument("a marker step has only the \"marker\" key");
  Checked([&] {
    Fields f(s["marker"], "marker");
    // A removal needs just the image name, so placement fields beside a true "remove" are refused.
    // With "remove" false or absent the step is a placement.
    if (f.Bool("remove", false)) {
      f.Only({"image", "remove"});
      f.Name("image");
    } else {
      f.Only({"image", "position", "normal", "up", "remove"});
      platform::world::ReadMarkerPlacement(f, nullptr);
    }
    return 0;
  });
}

bool RunCamera(Runner& r, const Step& s) {
  // The lambda keeps its own copy of the JSON and builds Fields from that, so it refers to neither
  // the step nor this function's locals.
  const json body = s.body["camera"];
  r.InputThenFrame([body] {
    Fields f(body, "camera");
    World& w = World::Instance();
    // The two parts are independent: a step with only "tremor" starts no move, and one without it
    // makes no change to the tremor setting.
    if (f.Has("tremor")) w.SetTremor(static_cast<float>(f.Number("tremor", 0, 0.05)), 1);
    if (f.Has("position")) w.MovePhone(f.Vec3("position", 100), f.Vec3("look_at", 100), f.Number("over", 0, 600, 0));
  });
  return true;
}

bool RunMarker(Runner& r, const Step& s) {
  const json body = s.body["marker"];
  Fields f(body, "marker");
  const std::string image = f.Name("image");
  // The validator checks only the form of the name. Whether it is a target is found out here, so
  // an unknown name fails the step when it runs, not when the scenario is parsed.
  if (!platform::MarkerEngine::Instance().Database().Find(image)) {
    r.Fail(s, fmt::format("{} is not a target of the marker database", Q(image)));
    return false;
  }
  if (f.Bool("remove", false)) {
    // Removing a marker that is not there fails the step before a frame is run for it.
    if (!World::Instance().GetRoom().FindMarker(image)) {
      r.Fail(s, fmt::format("no marker {} in the room", Q(image)));
      return false;
    }
    r.InputThenFrame([image] { World::Instance().RemoveMarker(image); });
    return true;
  }
  platform::world::MarkerPlacement m = platform::world::ReadMarkerPlacement(f, nullptr);
  // This has to come before the lambda below, which copies m as it stands at that moment.
  platform::DescribePrint(platform::MarkerEngine::Instance().Database(), m);
  r.InputThenFrame([m] { World::Instance().PlaceMarker(m); });
  return true;
}

// A count, or [min, max].
void ValidateCount(const json& v, const std::string& what) {
  // The type tests come before the get calls, which would throw on a string. [2, 5] and [3, 3]
  // pass; [5, 2], -1 and 2.0 do not.
  if (v.is_number_integer() && v.get<long long>() >= 0) return;
  if (v.is_array() && v.size() == 2 && v[0].is_number_integer() && v[1].is_number_integer() &&
      v[0].get<long long>() >= 0 && v[0].get<long long>() <= v[1].get<long long>())
    return;
  throw std::invalid_argument(fmt::format("\"surfaces\": {} must be a count or [min, max]", Q(what)));
}
// Relies on ValidateCount having accepted v. Both ends belong to the range: [2, 5] matches 2 and 5
// but not 6.
bool CountMatches(const json& v, long long n) {
  if (v.is_array()) return n >= v[0].get<long long>() && n <= v[1].get<long long>();
  return n == v.get<long long>();
}

std::string V3(engine::Vec3 v) {
  return fmt::format("[{:.3f}, {:.3f}, {:.3f}]", v.x, v.y, v.z);
}

}  // namespace

// Has to run before a scenario with these steps is parsed, since parsing validates each step by
// its kind.
void RegisterWorldSteps() {
  platform::world::World::Instance();  // made before any step runs
  StepKinds::Instance().Add("camera", ValidateCamera);
  StepKinds::Instance().Add("marker", ValidateMarker);
  Runner::AddStepRunner("camera", RunCamera);
  Runner::AddStepRunner("marker", RunMarker);
}

// ValidateWorldExpectation and CheckWorldExpectation branch on the same three keys. A new key must
// be added to both as well, because they pass over a key they do not know without reporting
// anything.
bool IsWorldExpectation(const std::string& key) {
  return key == "pose" || key == "marker_status" || key == "surfaces";
}

void ValidateWorldExpectation(const std::string& key, const json& v) {
  if (key == "pose") {
    // An empty object would hold without checking anything, so it is refused, here and for the two
    // other keys.
    if (!v.is_object() || v.empty())
      throw std::invalid_argument("\"pose\" must be an object of object name to {\"position\", \"rotation\"}");
    Checked([&] {
      for (auto it = v.begin(); it != v.end(); ++it) {
        Fields f(it.value(), "pose." + it.key());
        f.Only({"position", "rotation", "tolerance", "angle_tolerance"});
        // Tolerances alone give nothing to compare.
        if (!f.Has("position") && !f.Has("rotation"))
          throw FieldError{f.Where(), "expected \"position\" or \"rotation\""};
        if (f.Has("position")) f.Vec3("position", 100);
        if (f.Has("rotation")) f.Vec3("rotation", 720);
        // The defaults, 0.02 and 2 degrees, are written again in CheckWorldExpectation, which is
        // where they take effect.
        f.Number("tolerance", 0, 10, 0.02);
        f.Number("angle_tolerance", 0, 180, 2);
      }
      return 0;
    });
  } else if (key == "marker_status") {
    if (!v.is_object() || v.empty())
      throw std::invalid_argument("\"marker_status\" must be an object of target to status");
    for (auto it = v.begin(); it != v.end(); ++it)
      if (!it.value().is_number_integer() || it.value().get<int>() < 0 || it.value().get<int>() > 4)
        throw std::invalid_argument(fmt::format("\"marker_status\": {} must be a status from 0 to 4", Q(it.key())));
  } else if (key == "surfaces") {
    if (!v.is_object() || v.empty())
      throw std::invalid_argument("\"surfaces\" must be an object with \"count\", \"horizontal\", \"vertical\"");
    for (auto it = v.begin(); it != v.end(); ++it) {
      // The check looks up these three names only, so a misspelt key would otherwise be ignored.
      if (it.key() != "count" && it.key() != "horizontal" && it.key() != "vertical")
        throw std::invalid_argument(fmt::format("\"surfaces\": unknown key {}", Q(it.key())));
      ValidateCount(it.value(), it.key());
    }
  }
}

std::string CheckWorldExpectation(Runner& r, const std::string& key, const json& v) {
  std::string problems;
  auto add = [&](const std::string& p) { problems += (problems.empty() ? "" : "\n  ") + p; };
  const World& w = World::Instance();
  if (key == "pose") {
    for (auto it = v.begin(); it != v.end(); ++it) {
      engine::GameObject* g = r.FindActive(it.key());
      if (!g) {
        add(fmt::format("no active object {}", Q(it.key())));
        continue;
      }
      Fields f(it.value(), "pose." + it.key());
      // Transforms are in the session's coordinates, while scenarios give poses in the room's, so
      // the pose is converted before it is compared.
      const platform::world::Pose room =
          w.SessionToRoom(platform::world::Pose{g->transform().Position(), g->transform().Rotation()});
      // What an image target poses from the camera's pixels carries the pixel
      // tracker's measured error on top (bench/marker_tracking: within 0.6 %
      // of the viewing distance up to 2 m; these scenarios' views within half
      // a degree).
      const bool fromPixels = platform::MarkerEngine::Instance().Tracker().Name() == "vision" &&
                              g->GetComponentInParent<platform::ImageTarget>() != nullptr;
      // The allowance grows with the distance from the phone to where the object was found: at 2 m
      // it is 0.006 * 2 = 0.012 m, which makes the default tolerance 0.032 m. The default angle
      // tolerance becomes 2.5 degrees.
      const float extra = fromPixels ? 0.006f * glm::length(room.position - w.PhonePose().position) : 0.0f;
      const float extraAngle = fromPixels ? 0.5f : 0.0f;
      if (f.Has("position")) {
        const engine::Vec3 want = f.Vec3("position", 100);
        const float tol = static_cast<float>(f.Number("tolerance", 0, 10, 0.02)) + extra;
        const float d = glm::length(room.position - want);
        if (d > tol)
          add(fmt::format("{} is at {} in the room, {:.3f} m from {} (tolerance {:.4f} m)", Q(it.key()),
                          V3(room.position), d, V3(want), tol));
      }
      if (f.Has("rotation")) {
        const engine::Vec3 want = f.Vec3("rotation", 720);
        const float tol = static_cast<float>(f.Number("angle_tolerance", 0, 180, 2)) + extraAngle;
        // One angle between the two rotations is compared, not the Euler numbers, because many
        // triples describe the same turn, such as 10 and 370 degrees about one axis.
        const float a = engine::Angle(room.rotation, engine::Euler(want));
        if (a > tol)
          add(fmt::format("{} is turned {} in the room, {:.2f} degrees from {} (tolerance {})", Q(it.key()),
                          V3(engine::EulerAngles(room.rotation)), a, V3(want), tol));
      }
    }
  } else if (key == "marker_status") {
    const auto& me = platform::MarkerEngine::Instance();
    for (auto it = v.begin(); it != v.end(); ++it) {
      const auto got = me.StatusOf(it.key());
      // Scenarios hold the enum's numeric value, so renumbering the statuses would change what
      // existing scenarios expect.
      if (static_cast<int>(got) != it.value().get<int>())
        add(fmt::format("marker {}: expected status {}, found {} ({})", Q(it.key()), it.value().get<int>(),
                        static_cast<int>(got), platform::TrackingStatusName(got)));
    }
  } else if (key == "surfaces") {
    // Whatever is not a vertical plane counts as horizontal. With no controller both stay 0, so an
    // expected 0 holds and [1, 3] fails.
    long long h = 0, vert = 0;
    if (auto* c = platform::ArKitController::Current())
      for (const auto& s : c->GetSurfaces()) (s.type == platform::SurfaceType::VERTICAL_PLANE ? vert : h)++;
    // Paired with names by index: three horizontal and two vertical surfaces give 5, 3, 2. Names
    // missing from the expectation are not compared.
    const long long counts[3] = {h + vert, h, vert};
    const char* names[3] = {"count", "horizontal", "vertical"};
    for (int i = 0; i < 3; ++i)
      if (v.contains(names[i]) && !CountMatches(v[names[i]], counts[i]))
        add(fmt::format("surfaces: expected {} {}, found {} (horizontal {}, vertical {})", names[i], v[names[i]].dump(),
                        counts[i], h, vert));
  }
  return problems;
}

void DumpWorld(std::ostream& out) {
  const World& w = World::Instance();
  const auto& room = w.GetRoom();
  out << "world room " << (room.name.empty() ? "(none)" : room.name) << " "
      << fmt::format("{:.1f} x {:.1f} x {:.1f} m", room.floorSize.x, room.floorSize.y, room.height)
      << (room.source.empty() ? "" : " from " + room.source) << '\n';
  const auto& p = w.PhonePose();
  out << "world camera at " << V3(p.position) << " looking " << V3(p.Forward())
      << fmt::format(" (lens {:.1f} deg, {}x{})", w.GetLens().hfov, w.GetLens().width, w.GetLens().height) << '\n';
  // The origin is read only while there is a session.
  if (w.HasSession())
    out << "world session " << w.SessionId() << " origin " << V3(w.SessionOrigin().position) << " heading "
        << fmt::format("{:.1f}", engine::EulerAngles(w.SessionOrigin().rotation).y) << " deg\n";
  else
    out << "world session none\n";
  // Surface centres are converted to room coordinates, so they can be compared with the camera and
  // marker positions in the dump.
  if (auto* c = platform::ArKitController::Current())
    for (const auto& s : c->GetSurfaces())
      out << "world surface " << s.id << " " << platform::SurfaceTypeName(s.type)
          << fmt::format(" area {:.2f} m2", s.area) << " at " << V3(w.SessionToRoom(s.center)) << " (" << s.mesh->Name()
          << ")\n";
  const auto& me = platform::MarkerEngine::Instance();
  // Goes through the database's targets, so a target that is not in the room is listed too. The
  // status comes from the marker engine and the position from the room, which shows when the two
  // disagree.
  for (const auto& t : me.Database().targets) {
    const auto st = me.StatusOf(t.name);
    const auto* m = room.FindMarker(t.name);
    out << "world marker " << t.name << " status " << static_cast<int>(st) << " (" << platform::TrackingStatusName(st)
        << ")" << (m ? " at " + V3(m->position) : std::string(" not in the room")) << '\n';
  }
}

}  // namespace norvane::app
