#include "postgres/pgs_cchk.h"

#include <cmath>

#include "platform/pf_dec.h"
#include "platform/pf_utf8.h"
#include "platform/pf_vtype.h"
#include "postgres/pgs_cbin.h"
#include "postgres/pgs_cline.h"
#include "postgres/pgs_ctext.h"
#include "postgres/pgs_ftd.h"
#include "postgres/pgs_ident.h"
#include "tk/tk_utils.h"

namespace {

// The significant digits of a number's text ("-12.50", "1.5e+03", "7") and
// how many of them stand before its point; false for text of another form.
bool number_digits(std::string_view text, std::string& digits, int& point) {
    digits.clear();
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    int before = 0;  // digits written before the point, leading zeros left out
    bool seen_point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !seen_point) {
            seen_point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (digits.empty() && c == '0') {
            if (seen_point) --before;  // 0.0012: the point stands further left
            continue;
        }
        digits.push_back(c);
        if (!seen_point) ++before;
    }
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const std::string_view e = text.substr(i + 1);
        std::size_t k = 0;
        const bool negative = !e.empty() && e[0] == '-';
        if (!e.empty() && (e[0] == '-' || e[0] == '+')) ++k;
        if (k == e.size()) return false;
        for (; k < e.size(); ++k) {
            if (e[k] < '0' || e[k] > '9' || exponent > 100000) return false;
            exponent = exponent * 10 + (e[k] - '0');
        }
        if (negative) exponent = -exponent;
        i = text.size();
    }
    if (i != text.size()) return false;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    point = before + exponent;
    return true;
}

// The number type codes: the bytes an integer's values need (0 for the
// reals), the decimal digits of the widest (of its whole part), and the
// characters of the longest text.
struct number_type {
    VARTYPE vt;
    std::uint8_t bytes;
    int digits;
    std::uint32_t text;
};
constexpr number_type number_types[] = {
    {VT_BOOL, 1, 1, 1},   {VT_I1, 1, 3, 4},    {VT_UI1, 1, 3, 3},   {VT_I2, 2, 5, 6},     {VT_UI2, 4, 5, 5},
    {VT_I4, 4, 10, 11},   {VT_INT, 4, 10, 11}, {VT_UI4, 8, 10, 10}, {VT_UINT, 8, 10, 10}, {VT_I8, 8, 19, 20},
    {VT_UI8, 16, 20, 20}, {VT_R4, 0, 39, 26},  {VT_R8, 0, 309, 34},
};

constexpr std::uint32_t bit(VARTYPE vt) { return 1u << vt; }

}  // namespace

pgs_column_checks::pgs_column_checks(const std::vector<const pgs_ftd*>& columns) {
    m_columns.reserve(columns.size());
    m_labels.reserve(columns.size());
    for (const pgs_ftd* col : columns) {
        column c;
        label l;
        if (col) {
            c.not_null = col->b_not_null != 0;
            l.name = col->name.str();
            l.type = col->pgs_type;
            const std::string& type = l.type;
            // A numeric holds at most 1000 digits: 16 bits keep its precision and scale.
            if (type == "numeric" && col->numeric_precision && col->numeric_scale) {
                c.what = kind::numeric;
                c.precision = static_cast<std::int16_t>(*col->numeric_precision);
                c.scale = static_cast<std::int16_t>(*col->numeric_scale);
                for (const number_type& t : number_types)
                    if (t.bytes && t.digits <= c.precision - c.scale) c.takes_every |= bit(t.vt);
            } else if (type == "smallint" || type == "integer" || type == "bigint") {
                c.what = kind::integer;
                c.bytes = type == "smallint" ? 2 : type == "integer" ? 4 : 8;
                for (const number_type& t : number_types)
                    if (t.bytes && t.bytes <= c.bytes) c.takes_every |= bit(t.vt);
            } else if (type == "boolean") {
                c.what = kind::boolean;
                c.takes_every = bit(VT_BOOL);
            } else if (type == "name" || type == "\"char\"") {
                c.what = kind::name;
                // The server cuts longer text, as "char" cuts text to its first byte.
                c.length = type == "name" ? static_cast<std::uint32_t>(pgs_max_ident_bytes) : 1;
                for (const number_type& t : number_types)
                    if (t.text <= c.length) c.takes_every |= bit(t.vt);
            } else if (type == "bytea") {
                c.what = kind::bytea;
                c.takes_every = ~(bit(VT_EMPTY) | bit(VT_NULL) | bit(VT_BSTR) | (1u << 31));
            } else if (type == "character varying" || type == "character" || type == "text") {
                c.what = kind::text;
                c.length = col->size;
                // A date's text is counted where the longest might not fit
                // ("YYYY-MM-DD HH:MM:SS.ffffff"); a number's by its longest.
                if (c.length == 0 || c.length >= 26) c.takes_every = bit(VT_DATE);
                for (const number_type& t : number_types)
                    if (c.length == 0 || t.text <= c.length) c.takes_every |= bit(t.vt);
            }
        }
        // Any value but text (which needs a UTF-8 form) where nothing else is checked.
        if (c.what == kind::any) c.takes_every = ~(bit(VT_EMPTY) | bit(VT_NULL) | bit(VT_BSTR));
        if (!c.not_null) c.takes_every |= bit(VT_EMPTY) | bit(VT_NULL);
        m_columns.push_back(c);
        m_labels.push_back(std::move(l));
    }
}

void pgs_column_checks::limit_bytea(std::size_t max_bytes) {
    for (column& c : m_columns)
        if (c.what == kind::bytea) c.max_bytes = max_bytes;
}

namespace {

// Whether the server reads the text as a boolean: a word of true, false,
// yes, no (or its start), on, off (two letters at least), 1 or 0, in any
// case, blanks around it.
bool boolean_word(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || (t.front() >= '\t' && t.front() <= '\r'))) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || (t.back() >= '\t' && t.back() <= '\r'))) t.remove_suffix(1);
    if (t.empty() || t.size() > 5) return false;
    std::string lower(t);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    if (lower == "1" || lower == "0") return true;
    for (const std::string_view word : {"true", "false", "yes", "no"})
        if (word.starts_with(lower)) return true;
    return lower.size() >= 2 && (std::string_view("on") == lower || std::string_view("off").starts_with(lower));
}

}  // namespace

void pgs_column_checks::number_text(const column& c, const ole_variant& value) const {
    m_text.clear();
    if (value.vartype() == VT_R4 || value.vartype() == VT_R8)
        pgs_append_real_text(value, m_text, c.single);
    else
        value.append_utf8(m_text);
}

void pgs_column_checks::value_text(const column& c, const ole_variant& value) const {
    if (value.vartype() != VT_DATE) {
        number_text(c, value);
        return;
    }
    m_text.clear();
    pgs_append_date_text(value, m_text, c.date, c.fraction);
}

bool pgs_column_checks::fits_numeric(std::string_view digits, int point, int precision, int scale) noexcept {
    if (digits.empty()) return true;  // zero
    const int n = static_cast<int>(digits.size());
    const int kept = point + scale;  // digits left once rounded to the scale
    if (kept < 0) return true;       // rounds to zero
    if (kept < n && digits[std::size_t(kept)] >= '5') {
        // Rounded up: all nines carry into one digit more.
        bool nines = true;
        for (int k = 0; k < kept && nines; ++k) nines = digits[std::size_t(k)] == '9';
        if (nines) ++point;
    } else if (kept == 0) {
        return true;  // rounds down to zero
    }
    return point <= precision - scale;
}

bool pgs_column_checks::takes_value(const column& c, const ole_variant& value) const {
    const VARTYPE vt = value.vartype();
    // Text must have a UTF-8 form, whatever its column.
    if (vt == VT_BSTR && !value.holds_utf8() && pf_utf8::first_unstorable(value.text_view()) != std::wstring_view::npos)
        return false;
    switch (c.what) {
    case kind::any: return true;
    case kind::text: return c.length == 0 || text_length(c, value) <= c.length;
    case kind::boolean: {
        std::int64_t v = 0;
        bool above = false;
        if (pgs_integer_value(value, v, above)) return !above && (v == 0 || v == 1);
        // MySQL's tinyint(1) holds 2 and -1 too; a real, a decimal or a date is no boolean.
        if (vt != VT_BSTR) return false;
        if (value.holds_utf8()) return boolean_word(value.utf8_view());
        m_text = tk_to_utf8(value.text_view());
        return boolean_word(m_text);
    }
    case kind::name: {
        // Wide text has a UTF-8 form here (checked above).
        if (vt == VT_BSTR)
            return (value.holds_utf8() ? value.utf8_view().size() : pf_utf8::length(value.text_view())) <= c.length;
        // Any other value by the bytes of its text (bytes: their hexadecimal text).
        if (vt == VT_ARRAY_UI1) return false;
        value_text(c, value);
        return m_text.size() <= c.length;
    }
    case kind::bytea: {
        if (vt != VT_ARRAY_UI1 || c.max_bytes == 0) return true;
        const pf_safearray* a = value.get_var().array;
        return !a || a->dims != 1 || a->count <= c.max_bytes;
    }
    case kind::integer: {
        std::int64_t v = 0;
        bool above = false;
        // A real or a decimal goes as its integer when it is whole (1.50 is
        // no integer); text is read by the writer and the server.
        if (!pgs_integer_value(value, v, above) && !pgs_whole_value(value, v, above))
            return vt != VT_R4 && vt != VT_R8 && vt != VT_DECIMAL && vt != VT_CY && vt != VT_DATE;
        const int bits = 8 * c.bytes - 1;
        return !above && (bits == 63 || (v >= -(std::int64_t(1) << bits) && v < (std::int64_t(1) << bits)));
    }
    case kind::numeric: {
        if (vt == VT_DECIMAL) {
            const pf_decimal& d = value.get_var().dec;
            return fits_numeric(d.digits(), static_cast<int>(d.digits().size()) - d.scale(), c.precision, c.scale);
        }
        if (vt == VT_R4 || vt == VT_R8) {
            const double x = vt == VT_R4 ? double(value.get_var().r4) : value.get_var().r8;
            if (std::isnan(x)) return true;  // the server keeps NaN in any numeric
            if (std::isinf(x)) return false;
        }
        // Text and the rest are read by the writer and the server.
        if (vt == VT_BOOL || !pf_is_number_type(vt)) return true;
        number_text(c, value);
        int point = 0;
        return !number_digits(m_text, m_digits, point) || fits_numeric(m_digits, point, c.precision, c.scale);
    }
    }
    return true;
}

std::size_t pgs_column_checks::text_length(const column& c, const ole_variant& value) const {
    const VARTYPE vt = value.vartype();
    if (vt == VT_BSTR) return value.holds_utf8() ? value.utf8_chars() : value.text_view().size();
    if (vt == VT_ARRAY_UI1) {
        const pf_safearray* a = value.get_var().array;
        return 2 + 2 * ((a && a->dims == 1) ? a->count : 0);  // "\x" and two hexadecimal digits a byte
    }
    if (vt != VT_DATE && !pf_is_number_type(vt)) return 0;
    value_text(c, value);
    return m_text.size();
}

std::wstring pgs_column_checks::why_not(std::size_t i, const ole_variant& value) const {
    const column& c = m_columns[i];
    const std::wstring column_name = L"column '" + m_labels[i].name + L"'";
    if (value.is_empty_or_null()) return L"The value of " + column_name + L" is NULL";
    const std::wstring type(m_labels[i].type.begin(), m_labels[i].type.end());
    if (value.vartype() == VT_BSTR && !value.holds_utf8()) {
        const std::wstring_view text = value.text_view();
        const std::size_t at = pf_utf8::first_unstorable(text);
        if (at != std::wstring_view::npos) {
            if (text[at] == 0)
                return L"The text of " + column_name + L" holds a NUL character, which a PostgreSQL text cannot hold";
            return L"The text of " + column_name + L" holds a lone surrogate at character " + std::to_wstring(at) +
                   L", which has no UTF-8 form";
        }
    }
    if (c.what == kind::text)
        return L"The text of " + column_name + L" is " + std::to_wstring(text_length(c, value)) +
               L" characters long, more than its type " + type + L"(" + std::to_wstring(c.length) + L") holds";
    if (c.what == kind::bytea) {
        const pf_safearray* a = value.get_var().array;
        return L"The value of " + column_name + L" is " + std::to_wstring(a ? a->count : 0) +
               L" bytes long, more than a text COPY line carries (" + std::to_wstring(c.max_bytes) + L" bytes)";
    }
    if (c.what == kind::name)
        return L"The value of " + column_name + L" is longer than the " + std::to_wstring(c.length) + L" bytes a " +
               type + L" holds";
    if (value.vartype() == VT_BSTR && c.what == kind::boolean)
        return L"The text '" + std::wstring(value.text_view()) + L"' of " + column_name + L" is no boolean";
    number_text(c, value);
    const std::wstring shown = L"The value " + std::wstring(m_text.begin(), m_text.end()) + L" of " + column_name;
    if (c.what == kind::numeric)
        return shown + L" does not fit " + type + L"(" + std::to_wstring(c.precision) + L"," +
               std::to_wstring(c.scale) + L")";
    return shown + L" does not fit " + type;
}
