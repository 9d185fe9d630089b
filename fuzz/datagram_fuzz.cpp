// The datagram writer: whatever bytes a message, stack or static field
// holds, the datagram is one JSON object with the members in order, and a
// well-formed message comes back unchanged.
#include <string>

#include "core/logger/datagram.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/io/input_file.hpp"

namespace {

bool IsWellFormedUtf8(const std::string& s) {
  try {
    (void)nlohmann::json(s).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The input splits at its first NUL into a message and a stack trace; an
  // input that is a JSON object also serves as the static fields.
  const std::size_t cut = input.find('\0');
  const std::string message = input.substr(0, cut);
  const std::string stack = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  try {
    const nlohmann::json j = platform::ParseJsonDocument(message, "fields");
    if (j.is_object()) fields = nlohmann::ordered_json::parse(j.dump());
  } catch (const platform::InputFileError&) {
  }
  const Brintel::Logger::DatagramIdentity id{"NorvaneAR", "Android", "b-1", "1.0"};
  const Brintel::Logger::DatagramWriter writer(fields, id);
  const std::string text = writer.Build(message, stack, "2024-03-01T12:00:00+03:00", "Log");
  NV_FUZZ_CHECK(text == Brintel::Logger::BuildDatagram(fields, id, message, stack, "2024-03-01T12:00:00+03:00", "Log"));
  const nlohmann::ordered_json back = nlohmann::ordered_json::parse(text, nullptr, false);
  NV_FUZZ_CHECK(back.is_object());
  NV_FUZZ_CHECK(back.contains("message") && back["message"].is_string());
  NV_FUZZ_CHECK(back["level"] == "Log");
  if (IsWellFormedUtf8(message)) NV_FUZZ_CHECK(back["message"].get<std::string>() == message);
  if (IsWellFormedUtf8(stack)) NV_FUZZ_CHECK(back["stack"].get<std::string>() == stack);
  return 0;
}
