#pragma once
// How the COPY writers refuse the row being written: a value its column
// cannot take, or text that a PostgreSQL text cannot hold. The text lines and
// the binary rows share it, so that both refuse the same values in the same
// words.
#include <cstddef>
#include <string>
#include <string_view>

namespace pgs_refuse {

// Refuses the row with the text (pgs_row_refused).
[[noreturn]] void value_error(const std::string& what);

// Refuses the row for wide text whose character at `at` a PostgreSQL text
// cannot take: a NUL, or a character without a UTF-8 form (then with the
// text conversion's own exception).
[[noreturn]] void unstorable_text(std::wstring_view text, std::size_t at);

// Refuses the row when the text holds such a character.
void check_text(std::wstring_view text);

}  // namespace pgs_refuse
