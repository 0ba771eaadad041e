#pragma once
// What the columns of a COPY can hold, checked for each value before it is
// encoded in either format: the server would refuse such a value only when
// the COPY ends, losing the whole table and ending the run. Checked are NULL
// in a NOT NULL column, a number with more digits than a numeric or integer
// column holds (after the rounding to the column's scale that the server
// does), text longer than a character column holds, and text without a UTF-8
// form (NUL, a lone surrogate). What only the server can judge (keys, CHECK
// constraints, a character the database's encoding lacks) is left to it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pf_dec.h"
#include "platform/pf_vtype.h"
#include "postgres/pgs_ctext.h"
#include "variant/ole_var.h"

struct pgs_ftd;

class pgs_column_checks {
public:
    pgs_column_checks() = default;
    // The columns the fields of a record go to, in field order.
    explicit pgs_column_checks(const std::vector<const pgs_ftd*>& columns);

    // Whether column i takes the value as it is. The per-cell path: the
    // values a column of the source's own type gives are judged here, most by
    // their type alone, without a call.
    bool takes(std::size_t i, const ole_variant& value) const {
        const column& c = m_columns[i];
        const VARTYPE vt = value.vartype();
        if ((c.takes_every >> (vt < 31 ? vt : 31)) & 1u) return true;
        // Text held as UTF-8 (every text the MySQL reader gives) has a UTF-8
        // form and its length at hand; other columns read it as the server does.
        if (vt == VT_BSTR && value.holds_utf8()) {
            if (c.what == kind::text) return c.length == 0 || value.utf8_chars() <= c.length;
            if (c.what < kind::boolean) return true;
        }
        if (vt == VT_EMPTY || vt == VT_NULL) return false;  // in a NOT NULL column
        // A decimal of no more places than the column's is not rounded.
        if (vt == VT_DECIMAL && c.what == kind::numeric) {
            const pf_decimal& d = value.get_var().dec;
            if (d.scale() <= c.scale && static_cast<int>(d.digits().size()) - d.scale() <= c.precision - c.scale)
                return true;
        }
        return takes_value(c, value);
    }
    // A bytea column takes byte arrays of at most this many bytes (a text
    // COPY line holds a value's hexadecimal text: twice its bytes, under the
    // server's limit of 1 GB a line). Default: any.
    void limit_bytea(std::size_t max_bytes);
    // Dates and reals go to column i in this text form (pgs_text_form_for):
    // their text is judged as it is sent.
    void text_form(std::size_t i, const pgs_text_form& form) {
        m_columns[i].date = form.date;
        m_columns[i].fraction = form.fraction;
        m_columns[i].single = form.single;
    }
    // The largest byte array a text COPY line carries.
    static constexpr std::size_t text_copy_max_bytes = (std::size_t(1) << 29) - 64 * 1024;
    // The column may not be left empty.
    bool not_null(std::size_t i) const { return m_columns[i].not_null; }
    // What keeps column i from taking the value (one takes refused), naming
    // the column; for a report.
    std::wstring why_not(std::size_t i, const ole_variant& value) const;

    // Whether a number fits numeric(precision, scale) once rounded to the
    // scale (half away from zero, as the server rounds): its significant
    // digits (none for zero) and the number of them before its point (0.012
    // is "12" with -1).
    static bool fits_numeric(std::string_view digits, int point, int precision, int scale) noexcept;

private:
    enum class kind : std::uint8_t {
        any,      // no check of its own (text still needs a UTF-8 form)
        numeric,  // numeric(precision, scale)
        integer,  // smallint, integer, bigint: by their bytes
        text,     // character varying(length), character(length), text (length 0: unbounded)
        // Text held as UTF-8 is judged out of line from here on.
        boolean,  // boolean: 0 and 1, and the words the server reads (true, no, on, ...)
        bytea,    // bytea: byte arrays up to a length
        name,     // name, "char": text of at most `length` bytes (the server would cut it)
    };
    // What is checked of a column: small, as it is read for every cell.
    struct column {
        // The type codes whose every value the column takes: bit vt for those
        // below 31, bit 31 for the others (byte arrays), NULL among them
        // where the column may be empty.
        std::uint32_t takes_every = 0;
        kind what = kind::any;
        bool not_null = false;
        std::uint8_t bytes = 0;  // integer: of its values
        std::int16_t precision = 0;
        std::int16_t scale = 0;
        std::uint32_t length = 0;
        std::size_t max_bytes = 0;  // bytea: 0 any
        std::uint8_t date = 0;      // the text form of dates (pgs_text_form)
        std::int8_t fraction = -1;
        bool single = false;
    };
    // What names the column in a report.
    struct label {
        std::wstring name;
        std::string type;  // as the catalogue names it
    };

    bool takes_value(const column& c, const ole_variant& value) const;
    // A number's text as the COPY sends it, into m_text.
    void number_text(const column& c, const ole_variant& value) const;
    // A date's text in the column's form, any other value's as number_text.
    void value_text(const column& c, const ole_variant& value) const;
    // Characters of the value's text as the COPY sends it; text without a
    // UTF-8 form is refused before.
    std::size_t text_length(const column& c, const ole_variant& value) const;

    std::vector<column> m_columns;
    std::vector<label> m_labels;   // of the same columns
    mutable std::string m_text;    // a number's text, reused
    mutable std::string m_digits;  // its significant digits
};
