/*
 * Implements udb_validator's name rules. Names registered as existing or restricted are kept both
 * in ordered lists, which the accessors return, and in case-insensitive sets used for lookups.
 * is_acceptable and is_duplicated test a candidate against these rules. get_safe_name first cuts
 * the name and replaces illegal characters, and only if the result is still refused hands it to
 * with_counter, which tries numbered variants until both tests pass. Nothing here records the name
 * it returns, so a caller must pass the names it uses to add_existing_name, or a later call may
 * return the same name again.
 */
#include "udb/udb_vali.h"

#include <algorithm>

#include "tk/tk_exc.h"
#include "tk/tk_log.h"

udb_validator::udb_validator(std::uint32_t max_len) : m_max_len(max_len) { tk_trace(2, "udb_validator::ctor"); }

udb_validator::~udb_validator() = default;

// Goes into both the list, for existing_names(), and the set that is_duplicated consults when
// detailed tracing is off.
void udb_validator::add_existing_name(const std::wstring& name) {
    tk_trace_w(1, L"udb_validator::add_existing_name(%s)", name.c_str());
    m_existing.push_back(name);
    m_existing_set.insert(name);
}

void udb_validator::add_mapped_pair(const std::wstring& source, const std::wstring& generated) {
    tk_trace_w(1, L"udb_validator::add_mapped_pair(%s,%s)", source.c_str(), generated.c_str());
    m_mapped.add(source, generated);
}

void udb_validator::add_restricted_name(const std::wstring& name) {
    m_restricted.push_back(name);
    m_restricted_set.insert(name);
}

bool udb_validator::is_duplicated(const std::wstring& name) const {
    tk_trace_w(1, L"udb_validator::is_duplicated(%s)", name.c_str());
    // Both paths compare ignoring case. The walk runs only when level-1 tracing is on.
    if (tk_trace_wanted(1)) {
        // Detailed trace: the walk shows which names were looked at.
        for (const std::wstring& e : m_existing) {
            tk_trace_w(1, L"Processing %s", e.c_str());
            if (udb_eq_nocase(e, name)) return true;
        }
        return false;
    }
    return m_existing_set.contains(name);
}

bool udb_validator::is_acceptable(const std::wstring& name) const {
    tk_trace_w(1, L"udb_validator::is_acceptable(%s)", name.c_str());
    // The length is counted in wchar_t units. A limit of 0 turns the check off.
    if (m_max_len != 0 && name.size() > m_max_len) {
        tk_trace(1, "The name is too long");
        return false;
    }
    if (is_restricted(name)) {
        tk_trace(1, "The name is restricted");
        return false;
    }
    for (wchar_t c : m_illegal) {
        if (name.find(c) != std::wstring::npos) {
            tk_trace_w(1, L"The name contains illegal: %c", c);
            return false;
        }
    }
    return true;
}

std::wstring udb_validator::get_safe_name(const std::wstring& name) const {
    tk_trace_w(1, L"udb_validator::get_safe_name(%s)", name.c_str());
    std::wstring s = name;
    const std::size_t max = m_max_len;
    // Cut to one below the limit: with max_len 30, a 40-character name becomes 29 characters.
    if (max != 0 && s.size() > max) s.resize(max - 1);
    for (wchar_t c : m_illegal) std::replace(s.begin(), s.end(), c, L'_');
    if (is_acceptable(s) && !is_duplicated(s)) return s;

    // Room for the five-digit counter. Limits below 6 leave no room for any
    // of the name.
    if (max != 0 && s.size() + 5 > max) s.resize(max > 6 ? max - 6 : 0);
    // With max_len 30, the base is cut to 24 characters, so base plus "00000" is 29, again one
    // below the limit.
    return with_counter(std::move(s));
}

std::wstring udb_validator::with_counter(std::wstring base) const {
    const std::size_t n = base.size();
    for (int i = 0; i <= 99999; ++i) {
        base.resize(n);
        wchar_t digits[counter_digits];
        // Fills the digits from right to left, padded with zeros: i = 42 gives "00042". Each pass
        // first drops the previous suffix.
        for (int k = counter_digits - 1, v = i; k >= 0; --k, v /= 10) digits[k] = static_cast<wchar_t>(L'0' + v % 10);
        base.append(digits, counter_digits);
        if (is_acceptable(base) && !is_duplicated(base)) return base;
    }
    // Reached when all 100000 numbered variants are refused, for instance when max_len is below 5
    // so that no five-digit suffix fits.
    throw tk_mail_assertion("udb_vali", 54);
}
