/*
 * Exercises ole_date, which reads a date, a date-time or a signed pure time from narrow or wide
 * text or from a plat_systemtime, and ole_guid_extractor, which finds a braced GUID after the word
 * guid. One table, k_cases, drives several tests. Each text in it is parsed in both widths and
 * checked for its kind, its validity and its printed form. The printout is then read back,
 * appended after existing text and written into a fixed buffer. Other tests build values from
 * plat_systemtime fields, change the kind and the zero-time flag after construction, and check the
 * assertion and trace lines that bad input leaves.
 */
#include "variant/ole_date.h"

#include <gtest/gtest.h>

#include "support/systemtime.h"

#include "support/trace_capture.h"

#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "tk/tk_exc.h"
#include "tk/tk_log.h"

// Gives the tests a direct call into process_milliseconds on an existing value, so the null-text
// path can be reached without going through a constructor.
struct ole_date_probe {
    // Passes text and length on unchanged and returns the member's result; with a null text the
    // test below expects an assertion instead of a return.
    static bool seconds(ole_date& d, const char* text, std::size_t len) { return d.process_milliseconds(text, len); }
};

namespace {

// One row of k_cases: the input, the kind the parser must assign, and the exact text to_string
// must give back.
struct parse_case {
    const char* text;
    // 0 marks an invalid text, as the is_valid check in the first test requires; the rows give 1
    // for a date with a time, 2 for a date alone and 3 for a pure time.
    int32_t kind;
    // Empty for every invalid row. A pure time prints behind a 0000-00-00 date part, and a
    // date-time whose time is all zero can print as the date alone, as the 20200615000000 row
    // shows with kind 1.
    const char* printed;
};

// The parse order and the printed form, kind by kind.
const parse_case k_cases[] = {
    // date and time, date only
    {"2020-06-15 12:34:56", 1, "2020-06-15 12:34:56"},
    {"2020-06-15 00:00:00", 2, "2020-06-15"},
    {"2020-06-15", 2, "2020-06-15"},
    {"  2020-06-15 12:34:56  ", 1, "2020-06-15 12:34:56"},
    {"20200615123456", 1, "2020-06-15 12:34:56"},
    {"20200615000000", 1, "2020-06-15"},
    {"20200615", 2, "2020-06-15"},
    {"2020-6-5 1:2:3", 1, "2020-06-05 01:02:03"},
    {"2020/06/15", 2, "2020-06-15"},
    {"2020.06.15 08:09:10", 1, "2020-06-15 08:09:10"},
    {"1000-01-01", 2, "1000-01-01"},
    {"9999-12-31 23:59:59", 1, "9999-12-31 23:59:59"},
    // day-month-year swapped back
    {"15-06-2020", 2, "2020-06-15"},
    {"15.06.2020 10:20:30", 1, "2020-06-15 10:20:30"},
    {"15/06/2020", 2, "2020-06-15"},
    // the locale's forms
    {"06/15/2020", 2, "2020-06-15"},
    {"6/15/2020 7:08:09", 1, "2020-06-15 07:08:09"},
    {"June 15, 2020", 2, "2020-06-15"},
    {"15 Jun 2020 08:05", 1, "2020-06-15 08:05:00"},
    {"2020-06-15T01:02:03", 1, "2020-06-15 01:02:03"},
    {"12:34", 3, "0000-00-00 12:34:00"},
    // pure time
    {"12:34:56", 3, "0000-00-00 12:34:56"},
    {"1:2:3", 3, "0000-00-00 01:02:03"},
    {"00:00:00", 3, "0000-00-00 00:00:00"},
    // MySQL TIME beyond a day and below zero keeps its value and sign
    {"838:59:59", 3, "0000-00-00 838:59:59"},
    {"-838:59:59", 3, "0000-00-00 -838:59:59"},
    {"-00:30:00", 3, "0000-00-00 -00:30:00"},
    {"-00:00:00", 3, "0000-00-00 00:00:00"},
    {"25:00:00", 3, "0000-00-00 25:00:00"},
    // AM and PM
    {"12:15:00 PM", 3, "0000-00-00 12:15:00"},
    {"01:30:00 PM", 3, "0000-00-00 13:30:00"},
    {"01:30:00 pm", 3, "0000-00-00 13:30:00"},
    {"12:00:00 AM", 3, "0000-00-00 00:00:00"},
    {"12:30:00 am", 3, "0000-00-00 00:30:00"},
    {"11:30:00 AM", 3, "0000-00-00 11:30:00"},
    {"2020-06-15 12:30:00 AM", 1, "2020-06-15 00:30:00"},
    {"2020-06-15 12:00:00 AM", 1, "2020-06-15"},
    {"6/15/2020 3:04 PM", 1, "2020-06-15 15:04:00"},
    // fractions of a second kept exactly, never rounded
    {"12:34:56.7", 3, "0000-00-00 12:34:56.700000"},
    {"2020-06-15 23:59:59.6", 1, "2020-06-15 23:59:59.600000"},
    {"2020-06-15 23:59:59.999999", 1, "2020-06-15 23:59:59.999999"},
    {"2020-06-15 23:59:59.9999999", 1, "2020-06-15 23:59:59.999999"},
    {"2020-06-15 23:59:59.000000", 1, "2020-06-15 23:59:59"},
    {"2020-06-15 00:00:00.000001", 1, "2020-06-15 00:00:00.000001"},
    {"2020-6-5 1:2:3.25", 1, "2020-06-05 01:02:03.250000"},
    {"-838:59:59.5", 3, "0000-00-00 -838:59:59.500000"},
    {"23:59:59.5 PM", 3, "0000-00-00 23:59:59.500000"},
    // limits of the time fields
    {"2020-06-15 60:60:60", 1, "2020-06-15 60:60:60"},
    {"12:34:60", 3, "0000-00-00 12:34:60"},
    // invalid: too short, no date, zero date parts, out of range
    {"", 0, ""},
    {"2020", 0, ""},
    {"abcd", 0, ""},
    {"hello world", 0, ""},
    {"12:34 PM", 3, "0000-00-00 12:34:00"},
    {"1:30 PM", 0, ""},  // four characters left before the marker
    {"0000-00-00", 0, ""},
    {"0000-00-00 00:00:00", 0, ""},
    {"0000-00-00 12:34:56", 0, ""},
    {"00000000", 0, ""},
    {"00000000000000", 0, ""},
    {"2020-00-15", 0, ""},
    {"2020-06-00", 0, ""},
    {"2020-00-00 00:00:00", 0, ""},
    {"0000-06-15", 0, ""},
    {"20201301", 0, ""},
    {"2020-13-01", 0, ""},
    {"2020-06-15 61:00:00", 0, ""},
    {"839:00:00", 0, ""},
    {"12:61:00", 0, ""},
    {"12:34:xx", 0, ""},
    {"12:34:5e1", 0, ""},
    {"-1-06-15", 0, ""},
    {"2020-06-15 -01:00:00", 0, ""},
    {"2020-65537-15", 0, ""},
};

// Each row is checked twice, once from a narrow view and once from a wide copy of the same
// characters, so both readers must agree on kind and printout; the wide expectation is widened the
// same way, char by char.
TEST(OleDate, parses_and_prints_each_form) {
    for (const auto& c : k_cases) {
        ole_date d{std::string_view(c.text)};
        EXPECT_EQ(d.kind(), c.kind) << "'" << c.text << "'";
        EXPECT_EQ(d.is_valid(), c.kind != 0) << "'" << c.text << "'";
        EXPECT_EQ(d.to_string(), c.printed) << "'" << c.text << "'";

        // Widening char by char is enough only because every row text is ASCII.
        std::wstring wide(c.text, c.text + std::char_traits<char>::length(c.text));
        ole_date w{std::wstring_view(wide)};
        EXPECT_EQ(w.kind(), c.kind) << "wide '" << c.text << "'";
        std::wstring expect(c.printed, c.printed + std::char_traits<char>::length(c.printed));
        EXPECT_EQ(w.to_wstring(), expect) << "wide '" << c.text << "'";
    }
}

// Only date and date-time kinds are read back: a pure time prints with a 0000-00-00 date part, and
// the table shows that 0000-00-00 12:34:56 parses as invalid, so its printout could not return the
// same value.
TEST(OleDate, printed_valid_forms_read_back_to_the_same_value) {
    for (const auto& c : k_cases) {
        ole_date d{std::string_view(c.text)};
        if (d.kind() == ole_date::kind_invalid || d.kind() == ole_date::kind_time) continue;
        ole_date again{std::string_view(d.to_string())};
        // Comparing the whole time struct as well as the text checks each field, including the
        // microseconds, not just the printout.
        EXPECT_EQ(again.time(), d.time()) << c.text;
        EXPECT_EQ(again.to_string(), d.to_string()) << c.text;
    }
}

// The 999999 microseconds come through exactly as written, and day_of_week reads 0 for a parsed
// value.
TEST(OleDate, keeps_the_exact_fields) {
    ole_date d{std::string_view("2020-06-15 23:59:59.999999")};
    EXPECT_EQ(d.time().year, 2020);
    EXPECT_EQ(d.time().month, 6);
    EXPECT_EQ(d.time().day, 15);
    EXPECT_EQ(d.time().hour, 23);
    EXPECT_EQ(d.time().minute, 59);
    EXPECT_EQ(d.time().second, 59);
    EXPECT_EQ(d.time().microsecond, 999999u);
    EXPECT_EQ(d.time().day_of_week, 0);

    // The sign is held in a separate flag: hour keeps its magnitude of 12 and the date fields stay
    // zero.
    ole_date t{std::string_view("-12:30:15")};
    EXPECT_TRUE(t.time().negative);
    EXPECT_EQ(t.time().hour, 12);
    EXPECT_EQ(t.time().year, 0);
}

// The kind follows from which fields are set. A zero year, month and day give a pure time (3); a
// date with time and microseconds all zero gives a date (2); any nonzero time part, even 500000
// microseconds alone, gives a date-time (1). An hour of 838 plus one microsecond is still a valid
// pure time.
TEST(OleDate, from_systemtime_refines_the_kind) {
    struct {
        plat_systemtime t;
        int32_t kind;
        const char* printed;
    } cases[] = {
        {st(2020, 6, 15, 12, 34, 56), 1, "2020-06-15 12:34:56"},
        {st(2020, 6, 15), 2, "2020-06-15"},
        {st(2020, 6, 15, 0, 0, 0, 500000), 1, "2020-06-15 00:00:00.500000"},
        {st(0, 0, 0, 8, 9, 10), 3, "0000-00-00 08:09:10"},
        {st(0, 0, 0), 3, "0000-00-00 00:00:00"},
        {st(0, 0, 0, 838, 59, 59, 1), 3, "0000-00-00 838:59:59.000001"},
    };
    for (const auto& c : cases) {
        ole_date d(c.t);
        EXPECT_EQ(d.kind(), c.kind) << c.printed;
        EXPECT_TRUE(d.is_valid()) << c.printed;
        EXPECT_EQ(d.to_string(), c.printed);
    }
    // A day_of_week set on the input is cleared to 0 in the stored time.
    plat_systemtime dow = st(2020, 6, 15, 1, 2, 3);
    dow.day_of_week = 1;
    EXPECT_EQ(ole_date(dow).time().day_of_week, 0);
}

// Limits as these rows draw them: month 1 to 12, nonzero day, month and year with a date, hour,
// minute and second up to 60 with a date, hour up to 838 for a pure time, and microseconds under
// 1000000. Day and year are rejected only when both exceed 31, so the swapped 15, 6, 2020 passes.
TEST(OleDate, validity_limits) {
    struct {
        plat_systemtime t;
        bool valid;
    } cases[] = {
        {st(2020, 13, 1), false},  // Invalid month
        {st(2020, 0, 1, 1), false},
        {st(2020, 6, 0, 1), false},  // Invalid day and/or year
        {st(0, 6, 15, 1), false},
        {st(40, 6, 40, 1), false},     // day and year both above 31
        {st(15, 6, 2020, 1), true},    // one above 31 is let through
        {st(2020, 6, 15, 61), false},  // Invalid time
        {st(2020, 6, 15, 1, 61), false},
        {st(2020, 6, 15, 1, 1, 61), false},
        {st(2020, 6, 15, 60, 60, 60), true},
        {st(0, 0, 0, 838, 59, 59), true},
        {st(0, 0, 0, 839), false},
        {st(2020, 6, 15, 1, 2, 3, 1000000), false},
    };
    for (const auto& c : cases) {
        ole_date d(c.t);
        EXPECT_EQ(d.is_valid(), c.valid) << d.to_string();
    }
    // Hour 1 keeps this value otherwise valid, so the sign alone is what rejects it.
    plat_systemtime neg = st(2020, 6, 15, 1);
    neg.negative = true;  // only a pure time has a sign
    EXPECT_FALSE(ole_date(neg).is_valid());
}

// A date built with zero time still prints without its time after its kind is raised to date-time,
// because omit_zero_time stays on until it is cleared; clearing it brings 00:00:00 back. Lowering
// a date-time's kind hides its time, the invalid kind prints nothing, and the time kind prints the
// time behind a zero date. The printout follows the kind, not the stored fields.
TEST(OleDate, kind_and_zero_time_flag_steer_the_printout) {
    ole_date d(st(2020, 6, 15));
    EXPECT_EQ(d.to_string(), "2020-06-15");
    d.set_kind(ole_date::kind_date_time);
    EXPECT_EQ(d.to_string(), "2020-06-15");
    d.set_omit_zero_time(false);
    EXPECT_EQ(d.to_string(), "2020-06-15 00:00:00");

    ole_date dt(st(2020, 6, 15, 4, 5, 6));
    dt.set_kind(ole_date::kind_date);
    EXPECT_EQ(dt.to_string(), "2020-06-15");
    dt.set_kind(ole_date::kind_invalid);
    EXPECT_EQ(dt.to_string(), "");
    dt.set_kind(ole_date::kind_time);
    EXPECT_EQ(dt.to_string(), "0000-00-00 04:05:06");
}

// append_to must add exactly the printed form after whatever the string held: two characters in
// the narrow string, one in the wide. The wide size works out as 1 plus the appended length,
// s.size() minus the two prefix characters, which holds because every printout is ASCII. format
// writes into a max_text buffer and returns the count written.
TEST(OleDate, append_gives_the_same_bytes_and_keeps_what_was_there) {
    for (const auto& c : k_cases) {
        ole_date d{std::string_view(c.text)};
        std::string s = "x\t";
        d.append_to(s);
        EXPECT_EQ(s, std::string("x\t") + c.printed);
        std::wstring w = L"y";
        d.append_to(w);
        EXPECT_EQ(w.size(), 1 + s.size() - 2);
        char buf[ole_date::max_text];
        EXPECT_EQ(std::string(buf, d.format(buf)), c.printed);
    }
    // The widest fields still fit the buffer.
    plat_systemtime big = st(65535, 65535, 65535, 65535, 65535, 65535, 4294967295u);
    ole_date wide(big);
    wide.set_omit_zero_time(false);
    EXPECT_LE(wide.to_string().size(), ole_date::max_text);
}

// A wide text whose leading characters are outside ASCII is no date, though the rest has the shape
// of one.
TEST(OleDate, non_ascii_wide_text_is_no_date) {
    ole_date d{std::wstring_view(L"\u0662\u0660\u0662\u0660-06-15 12:34:56")};
    EXPECT_FALSE(d.is_valid());
}

// The empty text first gives an ordinary value to call into. A null text then has to raise
// tk_mail_assertion at level 2, carrying the toolkit's assertion text for ole_date and 356;
// returning normally fails the test.
TEST(OleDate, missing_seconds_text_is_internal_error_356) {
    ole_date d{std::string_view("")};
    try {
        ole_date_probe::seconds(d, nullptr, 0);
        FAIL() << "no assertion";
    } catch (const tk_mail_assertion& e) {
        EXPECT_EQ(e.level(), 2);
        EXPECT_EQ(e.message(), tk_assertion_text("ole_date", 356));
    }
}

// An invalid text is said at level 2; the text itself, a cell's value, only
// at the level of cell values.
TEST(OleDate, invalid_text_is_traced_at_level_2_its_value_only_at_the_values_level) {
    // The level-2 capture is scoped so it ends before the values-level capture starts. It must
    // hold exactly one line per invalid text, each ending in \r\n and without the text itself.
    std::string t;
    {
        trace_capture log(2);
        ole_date a{std::string_view("abc")};
        ole_date b{std::string_view("not a date")};
        t = log.text();
    }
    EXPECT_EQ(t, "ole_date::ole_date: invalid date/time format\r\nole_date::ole_date: invalid date/time format\r\n");
    // At the cell-values level the same message carries the rejected text in quotes.
    trace_capture values(tk_trace_cell_values);
    ole_date c{std::string_view("not a date")};
    t = values.text();
    EXPECT_NE(t.find("ole_date::ole_date: invalid date/time format: 'not a date'"), std::string::npos) << t;
}

// Only the type codes 7 and 8 count as text or date; each of the other listed codes, 8209 among
// them, does not.
TEST(OleDate, text_and_date_types_are_quoted) {
    EXPECT_TRUE(is_text_or_date_type(7));
    EXPECT_TRUE(is_text_or_date_type(8));
    for (uint16_t vt : {0, 1, 3, 5, 14, 65, 8209}) EXPECT_FALSE(is_text_or_date_type(vt)) << vt;
}

// ---- GUID texts ----

const wchar_t k_guid[] = L"{6B29FC40-CA47-1067-B31D-00DD010662DA}";

// position is the index of the opening brace after the word, which is matched in all lower or all
// upper case; a mixed-case word does not count. The {x} before the word is passed over, giving 23
// rather than 0. Texts under 45 characters yield nothing. When nothing is found, position is -1
// and every getter returns an empty string.
TEST(OleGuidExtractor, finds_the_guid_behind_the_word) {
    struct {
        std::wstring text;
        bool found;
        int32_t position;
    } cases[] = {
        {std::wstring(L"default guid is ") + k_guid, true, 16},
        {std::wstring(L"DEFAULT GUID IS ") + k_guid, true, 16},
        {std::wstring(L"guid") + k_guid + L" and more", true, 4},
        {std::wstring(L"{x} then the guid here ") + k_guid, true, 23},
        {std::wstring(L"a Guid in mixed case: ") + k_guid, false, -1},
        {std::wstring(L"no such word in this text: ") + k_guid, false, -1},
        {std::wstring(L"guid ") + L"{6B29FC40-CA47-1067-B31D-00DD0106}", false, -1},  // 39 < 45
        {std::wstring(L"guid but no brace at all in this long text of words"), false, -1},
    };
    for (const auto& c : cases) {
        ole_guid_extractor g{std::wstring_view(c.text)};
        EXPECT_EQ(g.found(), c.found) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(g.position(), c.position) << std::string(c.text.begin(), c.text.end());
        if (!c.found) {
            EXPECT_EQ(g.get_plain(), L"");
            EXPECT_EQ(g.get_braced(), L"");
            EXPECT_EQ(g.get_plain_a(), "");
        }
    }
}

// The plain form drops the braces and hyphens, leaving 32 hex digits, in both wide and narrow
// text; the braced form is the GUID as it stands.
TEST(OleGuidExtractor, gives_plain_and_braced_forms) {
    ole_guid_extractor g{std::wstring_view(std::wstring(L"the guid: ") + k_guid + L" end")};
    ASSERT_TRUE(g.found());
    EXPECT_EQ(g.get_plain(), L"6B29FC40CA471067B31D00DD010662DA");
    EXPECT_EQ(g.get_plain_a(), "6B29FC40CA471067B31D00DD010662DA");
    EXPECT_EQ(g.get_braced(), k_guid);
}

// A brace with fewer than 36 characters after it still counts as found. The plain form needs all
// 36 and comes back empty, while the braced form is cut at the end of the text.
TEST(OleGuidExtractor, a_cut_guid_gives_no_plain_digits) {
    // 45 characters in all, the brace near the end.
    std::wstring text = L"a long leading text that names the guid {6B29";
    ASSERT_EQ(text.size(), 45u);
    ole_guid_extractor g{std::wstring_view(text)};
    ASSERT_TRUE(g.found());
    EXPECT_EQ(g.get_plain(), L"");
    EXPECT_EQ(g.get_braced(), L"{6B29");

    // exactly the 36 characters after the brace: the plain form is whole
    ole_guid_extractor e2{
        std::wstring_view(std::wstring(L"padding to reach length guid=") + std::wstring(k_guid).substr(0, 37))};
    // With exactly 36 characters after the brace and no closing brace, the plain form is whole and
    // the braced form holds 37 characters.
    ASSERT_TRUE(e2.found());
    EXPECT_EQ(e2.get_plain(), L"6B29FC40CA471067B31D00DD010662DA");
    EXPECT_EQ(e2.get_braced().size(), 37u);
}

// Narrow text is decoded as UTF-8, so each two-byte character counts once: the brace sits at byte
// 14 but at character 12. Bytes that are not UTF-8 before the word do not stop the search.
TEST(OleGuidExtractor, narrow_text_is_utf8) {
    std::string text = "Gr\xC3\xBC\xC3\x9F"
                       "e, guid {6B29FC40-CA47-1067-B31D-00DD010662DA}";
    ole_guid_extractor g{std::string_view(text)};
    ASSERT_TRUE(g.found());
    EXPECT_EQ(g.position(), 12);  // counted in characters
    EXPECT_EQ(g.get_plain_a(), "6B29FC40CA471067B31D00DD010662DA");

    std::string bad = "\xFF\xFE bad bytes, guid {6B29FC40-CA47-1067-B31D-00DD010662DA}";
    ole_guid_extractor b{std::string_view(bad)};
    ASSERT_TRUE(b.found());
    EXPECT_EQ(b.get_braced(), k_guid);
}

}  // namespace
