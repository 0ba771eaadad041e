#include "postgres/pgs_vali.h"

#include <cstdint>

#include "platform/pf_text.h"
#include "platform/pf_utf8.h"
#include "postgres/pgs_ident.h"
#include "tk/tk_log.h"
#include "udb/udb_sche.h"

namespace {

bool is_name_char(wchar_t c) { return pf_is_alnum(c) || c == L'_' || c == L'$' || c == L'#'; }

// Cuts the name to its longest start of whole characters whose UTF-8 form
// fits max_bytes.
void cut_to_bytes(std::wstring& s, std::size_t max_bytes) {
    std::size_t bytes = 0;
    std::size_t keep = 0;
    for (; keep < s.size(); ++keep) {
        const std::size_t n = pf_utf8::length(static_cast<std::uint32_t>(s[keep]));
        if (bytes + n > max_bytes) break;
        bytes += n;
    }
    s.resize(keep);
}

}  // namespace

// The server keeps names of up to 63 bytes: the limit counts UTF-8 bytes.
pgs_validator::pgs_validator() : udb_validator(pgs_max_ident_bytes) { tk_trace(2, "pgs_validator::ctor"); }

bool pgs_validator::is_acceptable(const std::wstring& name) const {
    tk_trace_w(1, L"pgs_validator::is_acceptable(%s)", name.c_str());
    // The server would cut a longer name, so it would not stay the name we use.
    if (name.empty() || pgs_utf8_size(name) > m_max_len) return false;
    if (!pf_is_alpha(name[0])) return false;
    for (wchar_t c : name) {
        if (!is_name_char(c)) {
            tk_trace_w(2, L"Name contains invalid symbol: '%c'", c);
            return false;
        }
    }
    return !is_restricted(name);
}

std::wstring pgs_validator::get_safe_name(const std::wstring& name) const {
    tk_trace_w(1, L"pgs_validator::get_safe_name(%s)", name.c_str());
    std::wstring s = name;
    if (s.empty() || !pf_is_alpha(s[0])) s.insert(0, 1, L'A');
    for (wchar_t& c : s)
        if (!is_name_char(c)) c = L'_';
    cut_to_bytes(s, m_max_len);
    if (is_acceptable(s) && !is_duplicated(s)) return s;
    // A clash: the counter follows, the name cut where the two would not fit
    // the limit together. The first character stays (a letter).
    cut_to_bytes(s, m_max_len - counter_digits);
    return with_counter(std::move(s));
}

pgs_fn_validator::pgs_fn_validator(const udb_schema& source) {
    tk_trace(2, "pgs_fn_validator::ctor");
    for (const t_ftd* col : source.columns()) add_existing_name(col->name.str());
}

bool pgs_is_system_column(const std::wstring& name) {
    static const wchar_t* const system_columns[] = {L"tableoid", L"xmin", L"cmin", L"xmax", L"cmax", L"ctid"};
    for (const wchar_t* s : system_columns)
        if (name == s) return true;
    return false;
}

bool pgs_fn_validator::is_acceptable(const std::wstring& name) const {
    // CREATE TABLE refuses these; the column gets a safe name instead.
    if (pgs_is_system_column(name)) {
        tk_trace_w(2, L"Name of a system column: '%s'", name.c_str());
        return false;
    }
    return pgs_validator::is_acceptable(name);
}

pgs_tn_validator::pgs_tn_validator(const std::vector<std::wstring>& first, const std::vector<std::wstring>& second) {
    tk_trace(2, "pgs_tn_validator::ctor");
    for (const std::wstring& n : first) add_existing_name(n);
    for (const std::wstring& n : second) add_existing_name(n);
}

pgs_name_validator::pgs_name_validator() = default;
pgs_name_validator::~pgs_name_validator() = default;
