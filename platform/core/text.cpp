/*
 * Helpers whose counts and positions are in UTF-8 characters, not bytes: byteOffset turns a
 * character index into a byte offset before each slice. Mid is 1-based, and Left and Right take
 * character counts.
 */
#include "platform/core/text.h"

#include <glib.h>

namespace platform {

namespace {
// Byte offset of the character at index i (0-based), clamped to the end.
std::size_t byteOffset(std::string_view s, std::int32_t i) {
  if (i <= 0) return 0;
  const char* begin = s.data();
  const char* end = begin + s.size();
  const char* p = begin;
  // An index past the last character clamps to the string size; in "héllo", index 2 gives byte 3,
  // because é takes two bytes.
  for (std::int32_t k = 0; k < i && p < end; ++k) {
    const char* next = g_utf8_find_next_char(p, end);
    // A null result means no further character, so the walk ends at the end of the string.
    p = next == nullptr ? end : next;
  }
  return static_cast<std::size_t>(p - begin);
}
}  // namespace

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

// Only the first match is replaced: Replace("a-b-c", "-", "+") gives "a+b-c"; an empty find
// returns s unchanged.
std::string Replace(std::string_view s, std::string_view find, std::string_view with) {
  std::string out(s);
  if (find.empty()) return out;
  auto pos = out.find(find);
  if (pos != std::string::npos) out.replace(pos, find.size(), with);
  return out;
}

// Empty fields are kept: Split("a,,b", ",") gives "a", "", "b", and an empty s gives one empty
// field.
std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string> fields;
  if (sep.empty()) {
    fields.emplace_back(s);
    return fields;
  }
  std::size_t start = 0;
  while (true) {
    auto pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      fields.emplace_back(s.substr(start));
      return fields;
    }
    fields.emplace_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
}

std::int32_t Len(std::string_view s) {
  return static_cast<std::int32_t>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
}

std::string Left(std::string_view s, std::int32_t n) { return std::string(s.substr(0, byteOffset(s, n))); }

// Right("abcde", 2): len is 5, so the slice starts at character 3, giving "de".
std::string Right(std::string_view s, std::int32_t n) {
  std::int32_t len = Len(s);
  if (n >= len) return std::string(s);
  if (n <= 0) return {};
  return std::string(s.substr(byteOffset(s, len - n)));
}

std::string Mid(std::string_view s, std::int32_t start) {
  // A start below 1 counts as 1; Mid("abcde", 2, 3) gives "bcd".
  if (start < 1) start = 1;
  return std::string(s.substr(byteOffset(s, start - 1)));
}

std::string Mid(std::string_view s, std::int32_t start, std::int32_t n) {
  std::string rest = Mid(s, start);
  return Left(rest, n);
}

std::string Str(std::int64_t v) { return std::to_string(v); }

std::string Chr(std::uint32_t code) {
  char buf[8] = {};
  // g_unichar_to_utf8 returns the number of bytes it wrote, so the result holds exactly the
  // encoded character.
  int n = g_unichar_to_utf8(static_cast<gunichar>(code), buf);
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace platform
