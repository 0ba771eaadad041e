#pragma once
// The text a value is sent as when rows are appended to a table that was
// already there: the server reads it by the rules of that table's own column
// types, so the text must be the one MySQL shows (100 and 0.5 for a DOUBLE,
// never 1e+02; a DATETIME with its time and as many digits of a second as its
// column has) and, where the column's type reads text by rules of its own
// (bytea, bit), the form that type reads as the same value.
#include <cstdint>
#include <string>

class ole_variant;
struct t_ftd;
struct pgs_ftd;

// How one field is written, chosen once per table from its source column and
// the destination column it goes to.
struct pgs_text_form {
    enum class kind : std::uint8_t {
        plain,    // the value's own text
        bytes,    // into bytea: the UTF-8 bytes of text (or of a number's or date's text) as they are
        bits,     // into bit or bit varying: an integer as `width` binary digits
        integer,  // into smallint, integer, bigint: a whole real or decimal as its integer digits
    };
    kind k = kind::plain;
    // What a date value is: 0 as its value says (a date and time at midnight
    // shows as a date), 1 a date and time, 2 a date, 3 a time of day.
    std::uint8_t date = 0;
    // Digits of a second's fraction of a date and time or a time of day; -1:
    // six when the fraction is not zero, none when it is.
    std::int8_t fraction = -1;
    std::uint8_t width = 0;  // bits: binary digits
    // A real of a FLOAT column (the reader may hold it as the double of the
    // same value): written as the float it is, 0.1 and not 0.10000000149011612.
    bool single = false;
};

// The form for a source column's values in a destination column (null: none
// known, the plain form with the source's date kind).
pgs_text_form pgs_text_form_for(const t_ftd& source, const pgs_ftd* dest);

// The shortest decimal text that reads back as the same float (VT_R4) or
// double (VT_R8), as MySQL shows it: fixed point for exponents -15 to 14
// (100, 0.5, 0.0000001), otherwise mantissa and exponent (1e15, 1.5e-300).
// single: a double that is exactly a float is written as that float.
void pgs_append_real_text(const ole_variant& value, std::string& out, bool single = false);

// A real or decimal without fraction as its integer value; false for any
// other value. above_int64: beyond bigint (out is then unset).
bool pgs_whole_value(const ole_variant& value, std::int64_t& out, bool& above_int64);
