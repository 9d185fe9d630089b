/*
 * Reads files into memory under a byte limit and turns JSON text into a tree, reporting refusals
 * as InputFileError. ReadJsonFile chains the two halves: ReadInputFile checks and reads an open
 * descriptor, then Parse drives a StrictBuilder through nlohmann's SAX interface. The builder's
 * stack of open containers serves both to attach each value and to work out the path quoted in an
 * error. A callback that returns false ends the parse, and Parse then throws the message the
 * builder stored. Excerpt and ExcerptText shorten and escape the values that messages quote.
 */
#include "platform/io/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {
namespace {

using nlohmann::json;

// Uses a larger unit only when it divides exactly, so a limit is never rounded: 262144 gives "256
// KiB", 1500 gives "1500 bytes".
std::string SizeText(std::size_t n) {
  if (n >= (std::size_t{1} << 20) && n % (std::size_t{1} << 20) == 0) return std::to_string(n >> 20) + " MiB";
  if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KiB";
  return std::to_string(n) + " bytes";
}

// Owns a descriptor, so the throwing paths of ReadInputFile close it too. Copying is deleted
// because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

// Bidirectional overrides and isolates (U+202A..U+202E, U+2066..U+2069) can
// make a quoted value read differently from what it is; they are escaped
// like control characters.
std::size_t BidiControlAt(std::string_view s, std::size_t i, unsigned& codePoint) {
  // These code points all take three bytes starting with 0xE2; a sequence cut short by the end of
  // the text counts as no match.
  if (i + 2 >= s.size() || static_cast<unsigned char>(s[i]) != 0xE2) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]), b2 = static_cast<unsigned char>(s[i + 2]);
  if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
    // E2 80 AE gives 0x2000 | 0 | 0x2E = U+202E; E2 81 A6 gives 0x2000 | 0x40 | 0x26 = U+2066.
    codePoint = 0x2000u | ((b1 & 0x0Fu) << 6) | (b2 & 0x3Fu);
    return 3;
  }
  return 0;
}

// `limit` is compared with the whole of `out`, not just the part added here, so nested calls from
// AppendValue share one budget. The result may overshoot by an escape and the closing quote;
// callers trim it with Cut.
void AppendQuoted(std::string& out, std::string_view s, std::size_t limit) {
  out += '"';
  for (std::size_t i = 0; i < s.size() && out.size() <= limit; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    unsigned cp = 0;
    if (const std::size_t n = BidiControlAt(s, i, cp)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", cp);
      out += buf;
      // The loop's own increment steps over the last byte of the sequence.
      i += n - 1;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// Recursion is bounded by the budget: every level writes at least one
// character and stops once the excerpt is long enough.
void AppendValue(std::string& out, const json& v, std::size_t limit) {
  if (out.size() > limit) return;
  switch (v.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      // Stopping early leaves `out` longer than `limit`, which is how Cut knows to add the
      // ellipsis.
      for (auto it = v.begin(); it != v.end() && out.size() <= limit; ++it) {
        if (!first) out += ',';
        first = false;
        AppendQuoted(out, it.key(), limit);
        out += ':';
        AppendValue(out, it.value(), limit);
      }
      out += '}';
      break;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (auto it = v.begin(); it != v.end() && out.size() <= limit; ++it) {
        if (!first) out += ',';
        first = false;
        AppendValue(out, *it, limit);
      }
      out += ']';
      break;
    }
    case json::value_t::string:
      AppendQuoted(out, v.get_ref<const std::string&>(), limit);
      break;
    case json::value_t::binary:
      out += "<binary>";
      break;
    default:
      out += v.dump();  // a scalar: short
  }
}

std::string Cut(std::string s, std::size_t maxChars) {
  if (s.size() <= maxChars) return s;
  // s[n] is the first byte dropped. For "aé" (61 C3 A9) and a maximum of 2, s[2] is a continuation
  // byte, so n moves back to 1 and the result is "a...".
  std::size_t n = maxChars;
  // Never cut inside a UTF-8 sequence.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s + "...";
}

// Builds the document from parser events, checking what the plain parser
// does not: repeated keys and nesting depth. Knows where it is for messages.
class StrictBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  StrictBuilder(const std::string& source, std::size_t maxDepth, const JsonArrayStream* stream)
      : source_(source), maxDepth_(maxDepth), stream_(stream) {}

  json& Root() { return root_; }
  const std::string& Error() const { return error_; }

  bool null() { return Value(nullptr); }
  bool boolean(bool b) { return Value(b); }
  bool number_integer(number_integer_t v) { return Value(v); }
  bool number_unsigned(number_unsigned_t v) { return Value(v); }
  bool number_float(number_float_t v, const string_t&) { return Value(v); }
  bool string(string_t& s) { return Value(std::move(s)); }
  bool binary(binary_t& b) { return Value(json::binary(std::move(b))); }

  bool start_object(std::size_t) { return Open(json::object()); }
  bool start_array(std::size_t) { return Open(json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(string_t& k) {
    json& obj = *stack_.back().value;
    // Checked before operator[] below, which would return the existing member and let the second
    // value overwrite the first.
    if (obj.contains(k)) {
      std::string where = Where(true);
      return Refuse(where, "the key " + ExcerptText(k) + " appears twice");
    }
    stack_.back().key = k;
    stack_.back().keyed = true;
    // Inserts a null member and remembers its place; Place fills it when the value arrives. The
    // key was copied into the level first because this moves it away.
    slot_ = &obj[std::move(k)];
    return true;
  }

  bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception& ex) {
    // Id 406 is the library's number overflow error, which is not a syntax error and gets its own
    // wording.
    if (ex.id == 406) return Refuse(Where(false), "number out of range: " + Cut(lastToken, 40));
    // The library's message quotes the last token, which may be huge.
    std::string what = ex.what();
    // Drops the library's bracketed prefix, so "[json.exception.parse_error.101] parse error"
    // becomes "parse error".
    if (const auto p = what.find("] "); p != std::string::npos) what.erase(0, p + 2);
    return Refuse(Where(false), "not valid JSON at byte " + std::to_string(position) + ": " + Cut(what, 160));
  }

 private:
  struct Level {
    // Points into root_'s tree. It stays valid because only the innermost container grows, so no
    // array reallocates while one of its elements is still open.
    json* value;
    std::string key;        // objects: the key being read
    bool keyed = false;     // objects: a key has been read
    bool streamed = false;  // the array whose elements go to the stream
  };

  template <class T>
  bool Value(T&& v) {
    // Scalar elements go straight to the stream without entering the tree; objects and arrays are
    // built in place first and handed over by Close.
    if (!stack_.empty() && stack_.back().streamed) {
      stream_->element(streamedCount_++, json(std::forward<T>(v)));
      return true;
    }
    Place(json(std::forward<T>(v)));
    return true;
  }

  // Attaches a value to the innermost open container and returns its final address, which Open
  // needs for the new level. In an object, slot_ is fresh because key() sets it before each value,
  // so closing a nested container need not restore it.
  json* Place(json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& top = *stack_.back().value;
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  bool Open(json empty) {
    // Tested before the push: a maximum of 64 allows 64 open containers and refuses the 65th.
    if (stack_.size() >= maxDepth_)
      return Refuse(Where(false), "nested deeper than " + std::to_string(maxDepth_) + " levels");
    // Only an array directly under the top-level object can match. Repeated keys are refused, so
    // at most one array is streamed and streamedCount_ needs no reset.
    const bool streamed = stream_ && stack_.size() == 1 && empty.is_array() && stack_[0].value->is_object() &&
                          stack_[0].key == stream_->key;
    json* placed = Place(std::move(empty));
    stack_.push_back(Level{placed, {}, false, streamed});
    return true;
  }

  bool Close() {
    stack_.pop_back();
    // Two levels left, the second streamed, means that the container just closed was one whole
    // element. Closing the streamed array itself leaves one level, so nothing is delivered then.
    if (stack_.size() == 2 && stack_[1].streamed) {
      json& list = *stack_[1].value;
      json element = std::move(list.back());
      // Removed before the callback, so the list holds at most one element at a time.
      list.erase(list.size() - 1);
      stream_->element(streamedCount_++, std::move(element));
    }
    return true;
  }

  // The path of the value being read. `atKey`: a key of the innermost
  // object is being read, so the path stops at that object.
  std::string Where(bool atKey) const {
    std::string w;
    for (std::size_t i = 0; i < stack_.size(); ++i) {
      const json& v = *stack_[i].value;
      const bool innermost = i + 1 == stack_.size();
      if (innermost && atKey) break;
      if (v.is_array()) {
        // Outer arrays already hold the element being read; the innermost
        // one does not hold a scalar until it has been read.
        const std::size_t index = stack_[i].streamed ? streamedCount_ : innermost ? v.size() : v.size() - 1;
        // Appended piece by piece: g++ 12 at -O3 takes `"[" + s` for an
        // overlapping copy (a false -Wrestrict).
        w += '[';
        w += std::to_string(index);
        w += ']';
      } else {
        if (!stack_[i].keyed) break;
        const std::string& k = stack_[i].key;
        // Other keys are quoted in brackets, so a key "a.b" shows as ["a.b"] and is not mistaken
        // for two steps.
        bool plain = !k.empty() && k.size() <= 40;
        for (unsigned char c : k) plain = plain && (std::isalnum(c) || c == '_' || c == '-');
        if (plain) {
          if (!w.empty()) w += '.';
          w += k;
        } else {
          w += '[';
          w += ExcerptText(k);
          w += ']';
        }
      }
    }
    return ShortPath(std::move(w));
  }

  // A deep path of long keys is cut in the middle: its head and its tail say
  // where the value is.
  static std::string ShortPath(std::string w) {
    // A 200-byte path keeps bytes 0 to 59 and 100 to 199. The loops below move both cuts outward
    // from kept text to UTF-8 boundaries, so the result never exceeds 163 bytes.
    constexpr std::size_t kHead = 60, kTail = 100;
    if (w.size() <= kHead + kTail + 3) return w;
    std::size_t head = kHead, tail = w.size() - kTail;
    while (head > 0 && (static_cast<unsigned char>(w[head]) & 0xC0) == 0x80) --head;
    while (tail < w.size() && (static_cast<unsigned char>(w[tail]) & 0xC0) == 0x80) ++tail;
    return w.substr(0, head) + "..." + w.substr(tail);
  }

  // Returns false so that a callback can return the call directly and stop the parser.
  bool Refuse(const std::string& where, const std::string& problem) {
    error_ = source_ + (where.empty() ? "" : ": " + where) + ": " + problem;
    return false;
  }

  const std::string& source_;
  std::size_t maxDepth_;
  const JsonArrayStream* stream_;
  std::size_t streamedCount_ = 0;
  json root_;
  std::vector<Level> stack_;
  json* slot_ = nullptr;
  std::string error_;
};

}  // namespace

std::string ReadInputFile(const std::filesystem::path& path, std::size_t maxBytes) {
  const std::string name = path.string();
  if (name.empty()) throw InputFileError("an empty file name was given");
  // Non-blocking, so that opening a FIFO with no writer does not hang; the
  // type is checked on the open descriptor, so it cannot change in between.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    // Saved at once, since building the message may change errno. ENOTDIR means part of the path
    // is not a directory, so the file is reported as missing too.
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) throw InputFileError(name + ": is missing");
    throw InputFileError(name + ": cannot be read (" + std::strerror(e) + ")");
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw InputFileError(name + ": cannot be read (" + std::strerror(errno) + ")");
  if (!S_ISREG(st.st_mode)) throw InputFileError(name + ": " + KindOf(st.st_mode));
  const auto tooLarge = [&] {
    return InputFileError(name + ": is larger than " + SizeText(maxBytes) + ", the limit for this file");
  };
  // Tested before the buffer is allocated, so an oversized file costs no memory.
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) throw tooLarge();
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (true) {
    // A full buffer must grow before the read: a zero-length read returns 0 and would look like
    // the end of the file. An empty file starts here.
    if (got == text.size()) {
      // The file may have grown since fstat: read on, up to the limit.
      if (text.size() > maxBytes) throw tooLarge();
      // One byte beyond the limit is enough to detect excess. With a limit of 10, a 10-byte file
      // grows the buffer to 11 and the next read returns 0; an 11th byte would fill it and be
      // refused above.
      text.resize(std::min(maxBytes + 1, text.size() + 4096));
    }
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw InputFileError(name + ": cannot be read (" + std::strerror(errno) + ")");
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > maxBytes) throw tooLarge();
  // Drops the unused tail, also when the file shrank after fstat.
  text.resize(got);
  return text;
}

namespace {
nlohmann::json Parse(std::string_view text, const std::string& sourceName, const JsonArrayStream* stream,
                     std::size_t maxDepth) {
  StrictBuilder b(sourceName, maxDepth, stream);
  // The last two arguments refuse text after the document and comments inside it.
  const bool ok = json::sax_parse(text, &b, json::input_format_t::json, true, false);
  if (!ok) throw InputFileError(b.Error().empty() ? sourceName + ": not valid JSON" : b.Error());
  // Root() returns a reference, so without the move the whole tree would be copied.
  return std::move(b.Root());
}
}  // namespace

nlohmann::json ParseJsonDocument(std::string_view text, const std::string& sourceName, std::size_t maxDepth) {
  return Parse(text, sourceName, nullptr, maxDepth);
}

nlohmann::json ParseJsonDocument(std::string_view text, const std::string& sourceName, const JsonArrayStream& stream,
                                 std::size_t maxDepth) {
  return Parse(text, sourceName, &stream, maxDepth);
}

nlohmann::json ReadJsonFile(const std::filesystem::path& path, std::size_t maxBytes, std::size_t maxDepth) {
  // The text is a temporary that lives until the call returns, so the view of it stays valid
  // during the parse.
  return ParseJsonDocument(ReadInputFile(path, maxBytes), path.string(), maxDepth);
}

bool IsPlainName(std::string_view name, std::size_t maxLength) {
  if (name.empty() || name.size() > maxLength) return false;
  // Read as unsigned char because std::isalnum is undefined for negative values. Dots and slashes
  // fail the test, so ".." is not a plain name.
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '_' || c == '-')) return false;
  return true;
}

std::string InputPathProblem(std::string_view value) {
  if (value.empty()) return "is empty";
  if (value.size() > kMaxInputPathLength)
    return "longer than " + std::to_string(kMaxInputPathLength) + " bytes; expected a name or a file path";
  // As signed char, UTF-8 bytes from 0x80 up would be negative and pass for control characters.
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7f) return "holds a control character; expected a name or a file path";
  return {};
}

std::string Excerpt(const nlohmann::json& value, std::size_t maxChars) {
  std::string out;
  AppendValue(out, value, maxChars);
  return Cut(std::move(out), maxChars);
}

std::string ExcerptText(std::string_view text, std::size_t maxChars) {
  std::string out;
  AppendQuoted(out, text, maxChars);
  if (out.size() <= maxChars) return out;
  // Cutting loses the closing quote, so it is added back. Fifty letters with a maximum of 40 give
  // the opening quote, 39 letters, "..." and a quote.
  return Cut(std::move(out), maxChars) + "\"";
}

}  // namespace platform
