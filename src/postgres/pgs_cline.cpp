#include "postgres/pgs_cline.h"

#include <charconv>
#include <cstdint>

#include "platform/pf_num.h"
#include "platform/pf_utf8.h"
#include "platform/plat_date.h"
#include "postgres/pgs_cbin.h"
#include "postgres/pgs_exc.h"
#include "postgres/pgs_refuse.h"
#include "tk/tk_utils.h"
#include "variant/ole_date.h"
#include "variant/ole_var.h"

namespace {

using pgs_refuse::value_error;

// What is left once text, bytes, dates and reals are written: a number,
// whose text has nothing to escape; any other type is refused.
void require_number(const ole_variant& value) {
    if (!pf_is_number_type(value.vartype()))
        value_error("A value of type " + std::to_string(value.vartype()) + " cannot be written to PostgreSQL");
}

// The letter of a character's COPY escape, 0 when it passes as it is: only
// four ASCII characters are escaped, none above the backslash.
constexpr char escape_of(std::uint32_t c) noexcept {
    if (c > '\\') return 0;
    switch (c) {
    case '\\': return '\\';
    case '\t': return 't';
    case '\n': return 'n';
    case '\r': return 'r';
    default: return 0;
    }
}

char* put2(char* o, unsigned v) {
    o[0] = char('0' + v / 10);
    o[1] = char('0' + v % 10);
    return o + 2;
}

// Encoders of large values, a slice at a time.
void escape_wide_slice(const void* e, std::size_t from, std::size_t to, std::string& out) {
    pgs_copy_buffer::append_text(std::wstring_view(static_cast<const wchar_t*>(e) + from, to - from), out);
}

void escape_utf8_slice(const void* e, std::size_t from, std::size_t to, std::string& out) {
    pgs_copy_buffer::append_utf8_text(std::string_view(static_cast<const char*>(e) + from, to - from), out);
}

void hex_slice(const void* e, std::size_t from, std::size_t to, std::string& out) {
    const std::size_t old = out.size();
    out.resize(old + 2 * (to - from));
    pf_hex_encode(static_cast<const unsigned char*>(e) + from, to - from, out.data() + old);
}

}  // namespace

pgs_copy_buffer::pgs_copy_buffer(std::size_t batch_size) : m_batch(batch_size) {
    // Room for a full batch plus the line that crosses its end.
    m_buf.reserve(batch_size + batch_size / 4);
}

void pgs_copy_buffer::add_null() {
    separate();
    m_buf.append("\\N", 2);
}

void pgs_copy_buffer::append_text(std::wstring_view text, std::string& out) {
    // Worst case 4 bytes per character; the escapes need only 2.
    const std::size_t old = out.size();
    out.resize(old + 4 * text.size());
    char* const begin = out.data() + old;
    std::size_t at = 0;
    char* const end = pf_utf8::put_storable(text, begin, at, [](char* o, std::uint32_t c) {
        const char e = escape_of(c);
        if (!e) {
            *o = char(c);
            return o + 1;
        }
        o[0] = '\\';
        o[1] = e;
        return o + 2;
    });
    if (!end) {
        out.resize(old);
        pgs_refuse::unstorable_text(text, at);
    }
    out.resize(old + static_cast<std::size_t>(end - begin));
}

void pgs_copy_buffer::append_utf8_text(std::string_view text, std::string& out) {
    // Every byte but the four escaped ones passes as it is.
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* run = p;
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const char e = escape_of(c);
        if (!e) continue;
        out.append(run, static_cast<std::size_t>(p - run));
        const char esc[2] = {'\\', e};
        out.append(esc, 2);
        run = p + 1;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

void pgs_copy_buffer::add_text(const ole_variant& value) {
    if (value.holds_utf8()) {
        const std::string_view text = value.utf8_view();
        if (text.size() >= m_piece_size) {
            m_pieces.add(m_buf.size(), text.data(), text.size(), 1, escape_utf8_slice);
            return;
        }
        append_utf8_text(text, m_buf);
        return;
    }
    const std::wstring_view text = value.text_view();
    if (text.size() >= m_piece_size) {
        pgs_refuse::check_text(text);
        m_pieces.add(m_buf.size(), text.data(), text.size(), sizeof(wchar_t), escape_wide_slice);
        return;
    }
    append_text(text, m_buf);
}

ole_date pgs_checked_date(const ole_variant& value) {
    const plat_systemtime& t = value.get_time();
    const ole_date d(t);
    if (!d.is_valid()) value_error("Invalid date value");
    if (d.kind() != ole_date::kind_time) {
        // The source may hold what no calendar has (MySQL's ALLOW_INVALID_DATES
        // keeps 2021-02-30); the server would refuse it only when the COPY ends,
        // losing the whole table, so the row is refused here.
        const bool with_time = d.kind() != ole_date::kind_date;
        if (t.year < 1 || t.day < 1 || t.day > plat_days_in_month(t.year, t.month) ||
            (with_time && (t.hour > 23 || t.minute > 59 || t.second > 59 || t.microsecond > 999999))) {
            std::string shown;
            d.append_to(shown);
            value_error("Date value " + shown + " is not a calendar date");
        }
        return d;
    }
    // A time of day: PostgreSQL TIME holds 00:00:00 to 24:00:00. The source's
    // wider range (MySQL TIME is an interval) is refused, never folded.
    const bool no_rest = t.minute == 0 && t.second == 0 && t.microsecond == 0;
    const bool zero = t.hour == 0 && no_rest;
    const bool over = t.hour > 24 || (t.hour == 24 && !no_rest);
    if ((t.negative && !zero) || over || t.minute > 59 || t.second > 59 || t.microsecond > 999999) {
        std::string shown;
        d.append_to(shown);
        const std::string::size_type p = shown.find("0000-00-00 ");
        if (p == 0) shown.erase(0, 11);
        value_error("Time value " + shown + " is outside the range of PostgreSQL TIME (00:00:00 to 24:00:00)");
    }
    return d;
}

void pgs_append_date_text(const ole_variant& value, std::string& out, int date, int fraction) {
    ole_date d = pgs_checked_date(value);
    if (d.kind() != ole_date::kind_time) {
        // A date and time at midnight is still one (a column of them would
        // otherwise mix two forms); a date has no time.
        const bool with_time = date == 1 || (date == 0 && d.kind() == ole_date::kind_date_time);
        d.set_kind(ole_date::kind_date);
        d.append_to(out);
        if (!with_time) return;
        out += ' ';
    }
    const plat_systemtime& t = value.get_time();
    char buf[16];
    char* o = put2(buf, t.hour);
    *o++ = ':';
    o = put2(o, t.minute);
    *o++ = ':';
    o = put2(o, t.second);
    // As many digits as the source column has (DATETIME(3): .500), else six
    // when there is a fraction.
    const int digits = fraction >= 0 ? fraction : t.microsecond != 0 ? 6 : 0;
    if (digits > 0) {
        *o++ = '.';
        char us[6];
        std::uint32_t v = t.microsecond;
        for (int i = 5; i >= 0; --i) {
            us[i] = char('0' + v % 10);
            v /= 10;
        }
        for (int i = 0; i < digits && i < 6; ++i) *o++ = us[i];
    }
    out.append(buf, static_cast<std::size_t>(o - buf));
}

void pgs_copy_buffer::put_hex(const unsigned char* data, std::size_t n) {
    // bytea hex form "\x0102..."; its backslash is doubled for COPY.
    const std::size_t old = m_buf.size();
    m_buf.reserve(old + 4 + 2 * n);  // the line feed too: a huge value is not doubled by it
    m_buf.resize(old + 3 + 2 * n);
    char* o = m_buf.data() + old;
    o[0] = '\\';
    o[1] = '\\';
    o[2] = 'x';
    if (n) pf_hex_encode(data, n, o + 3);
}

void pgs_copy_buffer::add_hex(const unsigned char* data, std::size_t n) {
    if (n < m_piece_size) {
        put_hex(data, n);
        return;
    }
    m_buf.append("\\\\x", 3);
    m_pieces.add(m_buf.size(), data, n, 1, hex_slice);
}

void pgs_copy_buffer::add_bytes(const ole_variant& value) {
    const pf_safearray* a = value.get_var().array;
    add_hex(a ? a->data() : nullptr, (a && a->dims == 1) ? a->count : 0);
}

void pgs_copy_buffer::add_text_bytes(const ole_variant& value, const pgs_text_form& form) {
    if (value.holds_utf8()) {
        const std::string_view text = value.utf8_view();
        add_hex(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        return;
    }
    // Wide text, a number or a date: its text (checked as any text is), then its bytes.
    std::string text;
    if (value.vartype() == VT_BSTR) {
        pgs_refuse::check_text(value.text_view());
        text = tk_to_utf8(value.text_view());
    } else if (value.vartype() == VT_DATE) {
        pgs_append_date_text(value, text, form.date, form.fraction);
    } else if (value.vartype() == VT_R4 || value.vartype() == VT_R8) {
        pgs_append_real_text(value, text, form.single);
    } else {
        require_number(value);
        value.append_utf8(text);
    }
    // Written here: the text ends with this call.
    put_hex(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void pgs_copy_buffer::add(const ole_variant& value, const pgs_text_form& form) {
    const VARTYPE vt = value.vartype();
    if (vt == VT_EMPTY || vt == VT_NULL) {
        add_null();
        return;
    }
    std::int64_t v = 0;
    bool above = false;
    switch (form.k) {
    case pgs_text_form::kind::bytes:
        if (vt == VT_ARRAY_UI1) break;
        separate();
        add_text_bytes(value, form);
        return;
    case pgs_text_form::kind::bits:
        if (!pgs_integer_value(value, v, above)) break;
        separate();
        // BIT(n) holds n bits: the value's n lowest, the highest first.
        for (int i = form.width - 1; i >= 0; --i)
            m_buf.push_back(((static_cast<std::uint64_t>(v) >> i) & 1u) ? '1' : '0');
        return;
    case pgs_text_form::kind::integer: {
        if (!pgs_whole_value(value, v, above) || above) break;
        separate();
        char buf[24];
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
        m_buf.append(buf, static_cast<std::size_t>(r.ptr - buf));
        return;
    }
    case pgs_text_form::kind::plain: break;
    }
    if (vt == VT_DATE) {
        separate();
        pgs_append_date_text(value, m_buf, form.date, form.fraction);
        return;
    }
    if (vt == VT_R8 && form.single) {
        separate();
        pgs_append_real_text(value, m_buf, true);
        return;
    }
    add(value);
}

void pgs_copy_buffer::add(const ole_variant& value) {
    switch (value.vartype()) {
    case VT_EMPTY:
    case VT_NULL: add_null(); return;
    case VT_BSTR:
        separate();
        add_text(value);
        return;
    case VT_DATE:
        separate();
        pgs_append_date_text(value, m_buf);
        return;
    case VT_ARRAY_UI1:
        separate();
        add_bytes(value);
        return;
    case VT_R4:
    case VT_R8:
        // As MySQL shows it, never in exponent form where MySQL shows none.
        separate();
        pgs_append_real_text(value, m_buf);
        return;
    default:
        require_number(value);
        separate();
        value.append_utf8(m_buf);
    }
}
