/*
 * Takes the application from a few options to its first scene. Boot first loads and checks its
 * inputs in dependency order: device profile, catalogue, marker database, then the room, which is
 * read against the marker names. The first one that fails ends the start with a
 * std::runtime_error. Only after that does it fill the process-wide device, screen, permissions,
 * marker engine and world, attach the world and graphics to the engine, and hand the scenes their
 * shared data.
 */
#include "scenes/boot.hpp"

#include <filesystem>
#include <set>
#include <stdexcept>

#include "core/catalogue_loader.hpp"
#include "core/game_state_manager.hpp"
#include "core/project_layers.hpp"
#include "platform/camera/camera_feed.hpp"
#include "platform/engine/screen.hpp"
#include "platform/io/input_file.hpp"
#include "platform/render/graphics.hpp"
#include "platform/services/analytics_client.hpp"
#include "platform/services/android.hpp"
#include "platform/services/device.hpp"
#include "platform/services/marker_engine.hpp"
#include "platform/world/room_loader.hpp"
#include "platform/world/world.hpp"
#include "scenes/scenes.hpp"

namespace norvane::scenes {

namespace fs = std::filesystem;

std::string ResolveDeviceProfile(const std::string& assetsDir, const std::string& device) {
  // A plain name picks a shipped profile; anything that looks like a path is
  // taken as the user's own file.
  if (platform::IsDeviceProfileName(device)) return (fs::path(assetsDir) / "devices" / (device + ".json")).string();
  // Returned unchanged, so a relative path is not joined to assetsDir; Boot checks that the file
  // exists.
  return device;
}

void Boot(engine::Engine& engine, const BootOptions& opts) {
  norvane::ConfigureLayers();
  const std::string deviceName = opts.device.empty() ? std::string(kDefaultDevice) : opts.device;
  // An empty answer means the name is acceptable; this runs before the name becomes part of a
  // path.
  if (const std::string why = platform::InputPathProblem(deviceName); !why.empty())
    throw std::runtime_error("device " + platform::ExcerptText(deviceName) + ": " + why);
  const std::string profilePath = ResolveDeviceProfile(opts.assetsDir, deviceName);
  // With an error code, exists() returns false instead of throwing, so a path that cannot be
  // queried gets the same message as a missing one.
  std::error_code exists;
  if (!fs::exists(profilePath, exists))
    throw std::runtime_error(platform::ExcerptText(profilePath, 200) + ": no such device profile (device " +
                             platform::ExcerptText(deviceName) + ")");
  platform::DeviceProfileResult profile = platform::LoadDeviceProfile(profilePath);
  if (!profile) throw std::runtime_error(profile.Error);

  norvane::CatalogueLoadResult catalogue = norvane::LoadCatalogue(norvane::DefaultCataloguePath());
  if (!catalogue) throw std::runtime_error(catalogue.Error);

  // The world the phone stands in: the marker database, then the room that
  // places its prints.
  platform::MarkerDatabaseResult markers =
      platform::LoadMarkerDatabase((fs::path(opts.assetsDir) / "markers" / "markers.json").string());
  if (!markers) throw std::runtime_error(markers.Error);
  // LoadRoom receives these target names, so the markers have to be loaded before the room.
  std::set<std::string> images;
  for (const auto& t : markers.Database.targets) images.insert(t.name);
  const std::string roomName = opts.room.empty() ? std::string(platform::world::kDefaultRoom) : opts.room;
  if (const std::string why = platform::InputPathProblem(roomName); !why.empty())
    throw std::runtime_error("room " + platform::ExcerptText(roomName) + ": " + why);
  const std::string roomPath = platform::world::ResolveRoomFile(opts.assetsDir, roomName);
  std::error_code roomExists;
  if (!fs::exists(roomPath, roomExists))
    throw std::runtime_error(platform::ExcerptText(roomPath, 200) + ": no such room (room " +
                             platform::ExcerptText(roomName) + ")");
  platform::world::RoomLoadResult room = platform::world::LoadRoom(roomPath, &images);
  if (!room) throw std::runtime_error(room.Error);

  // A folder that already exists is no error, hence the test on ec and not on the return value.
  std::error_code ec;
  fs::create_directories(opts.dataDir, ec);
  if (ec) throw std::runtime_error(opts.dataDir + ": cannot create the data folder: " + ec.message());

  // Boot's own throws all lie above this line, so a rejected option never reaches the global
  // setters below.
  platform::Device::SetCurrent(profile.Profile);
  engine::Screen::SetSize(profile.Profile.screenWidth, profile.Profile.screenHeight);
  platform::Permissions::SetGranted(
      std::set<std::string>(profile.Profile.permissions.begin(), profile.Profile.permissions.end()));
  platform::MarkerEngine::Instance().Reset();
  platform::camera::CameraFeed::Instance().Reset();
  // Needs both the database and the room intact, so it must come before the two moves below.
  platform::DescribePrints(markers.Database, room.room);
  platform::MarkerEngine::Instance().SetDatabase(std::move(markers.Database));
  platform::world::World& world = platform::world::World::Instance();
  world.Reset(std::move(room.room));
  world.SetLens({profile.Profile.cameraHfov, profile.Profile.cameraWidth, profile.Profile.cameraHeight});
  world.Attach(engine);
  engine::Graphics::Attach(engine);

  // Held by shared_ptr because the scene builders read it; BuildLoadingScene, for one, takes
  // enable_full_capabilities from the device profile copied here.
  auto data = std::make_shared<SceneData>();
  data->catalogue = catalogue.Catalogue;
  data->analytics = platform::DefaultAnalyticsClient();
  data->device = profile.Profile;
  // Registration comes first because LoadScene asks for the scene by name.
  RegisterScenes(engine.Scenes(), data);
  engine.Scenes().LoadScene("LoadingScene");
}

}  // namespace norvane::scenes
