#pragma once
// Reading the application's input files (catalogue, device profiles,
// configuration, scenarios, rooms, markers) safely.
//
// A file is read only when it is a regular file no larger than the limit its
// caller states: a directory, a FIFO, a device such as /dev/zero, or a file
// too large is refused with a message that names the file and says what it
// is. JSON documents are parsed with a nesting limit and refuse duplicate
// keys; errors name the file and the path of the offending value inside it
// ("steps[3].wait"). Values quoted back in messages are short flat excerpts.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Size limits of the application's input files.
inline constexpr std::size_t kScenarioFileLimit = std::size_t{16} << 20;
inline constexpr std::size_t kCatalogueFileLimit = std::size_t{4} << 20;
inline constexpr std::size_t kDataFileLimit = std::size_t{4} << 20;     // rooms, markers and similar data
inline constexpr std::size_t kSmallFileLimit = std::size_t{256} << 10;  // device profiles, configuration

// Nesting deeper than this is refused; the application's files need a handful
// of levels, and deep values would make every later walk over them recursive.
inline constexpr std::size_t kJsonDepthLimit = 64;

// The message always begins with the file's name.
class InputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole text of a regular file of at most `maxBytes` bytes. Throws
// InputFileError: "<path>: is missing", "<path>: is a directory, not a
// file", "<path>: is a FIFO, not a regular file", "<path>: is larger than
// N bytes", "<path>: cannot be read (<reason>)".
std::string ReadInputFile(const std::filesystem::path& path, std::size_t maxBytes);

// Parses one JSON document. Refuses (InputFileError "<source>: <where>:
// <problem>"): text that is not JSON, a key repeated within an object,
// nesting deeper than `maxDepth`, numbers outside the double range. <where>
// is the path of the value, e.g. `steps[3].wait` (absent at the top level).
nlohmann::json ParseJsonDocument(std::string_view text, const std::string& sourceName,
                                 std::size_t maxDepth = kJsonDepthLimit);

// Hands the elements of one array member of the top-level object to
// `element` one by one as each is read, instead of keeping them in the
// document (where the member stays an empty array). Long lists are then
// never held whole as a tree; exceptions thrown by `element` end the parse
// and reach the caller as they are.
struct JsonArrayStream {
  std::string key;
  std::function<void(std::size_t index, nlohmann::json&& element)> element;
};
nlohmann::json ParseJsonDocument(std::string_view text, const std::string& sourceName, const JsonArrayStream& stream,
                                 std::size_t maxDepth = kJsonDepthLimit);

// ReadInputFile then ParseJsonDocument, the file's path naming it.
nlohmann::json ReadJsonFile(const std::filesystem::path& path, std::size_t maxBytes,
                            std::size_t maxDepth = kJsonDepthLimit);

// Names and paths that an input gives for a file to read (a scenario's
// "room" and "device", --room, --device). A plain name (`IsPlainName`:
// letters, digits, '_' and '-', at most `maxLength` bytes) picks a shipped
// file; anything else is a path, checked by `InputPathProblem`: at most
// kMaxInputPathLength bytes and no control characters (a NUL would cut the
// name the system sees, a line break would forge trace lines). Both look at
// each byte once, whatever the length.
inline constexpr std::size_t kMaxInputPathLength = 4096;
bool IsPlainName(std::string_view name, std::size_t maxLength = 64);
// Empty when `value` may name a file, else why not ("longer than 4096 bytes",
// "holds a control character", "is empty").
std::string InputPathProblem(std::string_view value);

// A short flat excerpt of a value for messages: its compact JSON text cut at
// about `maxChars` characters ("..." when cut), control characters escaped.
// Costs at most `maxChars` of work whatever the size or depth of the value.
std::string Excerpt(const nlohmann::json& value, std::size_t maxChars = 40);
// The same for plain text, in double quotes.
std::string ExcerptText(std::string_view text, std::size_t maxChars = 40);

}  // namespace platform
