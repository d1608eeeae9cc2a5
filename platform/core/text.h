// Text functions with the framework's meanings. Texts are UTF-8; lengths and
// positions count characters, not bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The one text equality of the program: exact, letter case included, since
// the signal words are sent exactly as written.
bool textEquals(std::string_view a, std::string_view b);

// Replaces the first occurrence of find only; an empty replacement removes it.
std::string Replace(std::string_view s, std::string_view find, std::string_view with);
// Cuts s at every occurrence of sep; fields counted from 0.
std::vector<std::string> Split(std::string_view s, std::string_view sep);
// Number of characters.
std::int32_t Len(std::string_view s);
// The first n characters.
std::string Left(std::string_view s, std::int32_t n);
// The last n characters.
std::string Right(std::string_view s, std::int32_t n);
// The characters from the 1-based position start to the end.
std::string Mid(std::string_view s, std::int32_t start);
// The characters from the 1-based position start, at most n of them.
std::string Mid(std::string_view s, std::int32_t start, std::int32_t n);
// Decimal text of a whole number.
std::string Str(std::int64_t v);
// The one-character text of a character code.
std::string Chr(std::uint32_t code);

}  // namespace platform
