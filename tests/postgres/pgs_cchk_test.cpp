// What the columns of a COPY can hold, judged before a value is encoded: the
// checks against the column types as the catalogue names them, no server.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/pf_dec.h"
#include "postgres/pgs_cchk.h"
#include "postgres/pgs_ftd.h"

namespace {

// Rounded to its scale as the server rounds (half away from zero), then the
// digits before the point counted.
TEST(PgsColumnChecks, NumbersFitNumericAsTheServerRoundsThem) {
    const struct {
        const char* value;
        int precision, scale;
        bool fits;
    } cases[] = {
        {"99999999.99", 10, 2, true}, {"99999999.995", 10, 2, false},
        {"100000000", 10, 2, false},  {"100000000", 11, 2, true},
        {"0.005", 2, 2, true},        {"0.995", 2, 2, false},
        {"0.994", 2, 2, true},        {"-999.994", 5, 2, true},
        {"-999.995", 5, 2, false},    {"0", 1, 1, true},
        {"0.0004", 3, 3, true},       {"1e-300", 5, 2, true},
        {"1.5e+03", 4, 0, true},      {"9.9995e+03", 4, 0, false},
        {"12345.678", 5, 2, false},   {"0.00123", 3, 5, true},
        {"0.0123", 3, 5, false},      {"12000", 2, -3, true},
        {"123000", 2, -3, false},     {"9.99999999e+99", 100, 0, true},
        {"1e+100", 100, 0, false},
    };
    for (const auto& c : cases) {
        pf_decimal d;
        if (pf_failed(pf_decimal::parse(std::string_view(c.value), d))) {
            // Beyond a decimal of the value layer: as a real's text.
            pgs_ftd col(0, udb_name(L"r"), VT_DECIMAL, false, "numeric", c.precision, c.scale);
            const pgs_column_checks checks({&col});
            EXPECT_EQ(checks.takes(0, ole_variant(std::strtod(c.value, nullptr))), c.fits) << c.value;
            continue;
        }
        const int point = static_cast<int>(d.digits().size()) - d.scale();
        EXPECT_EQ(pgs_column_checks::fits_numeric(d.digits(), point, c.precision, c.scale), c.fits)
            << c.value << " in numeric(" << c.precision << "," << c.scale << ")";
        // The column check itself, where a decimal value takes a short way
        // of its own (no text), judges alike; so does the value's text.
        pgs_ftd col(0, udb_name(L"n"), VT_DECIMAL, false, "numeric", c.precision, c.scale);
        const pgs_column_checks checks({&col});
        EXPECT_EQ(checks.takes(0, ole_variant(d)), c.fits) << c.value << " as a decimal";
    }
}

// A boolean takes 0 and 1 and the words the server reads; a bytea in a text
// COPY no more bytes than one line carries.
TEST(PgsColumnChecks, BooleansAndLargeBytes) {
    pgs_ftd flag(0, udb_name(L"b"), VT_BOOL, false, "boolean");
    pgs_ftd bytes(0, udb_name(L"y"), VT_BLOB, false, "bytea");
    pgs_column_checks checks({&flag, &bytes});
    for (const ole_variant& v : {ole_variant(true), ole_variant(false), ole_variant(static_cast<signed char>(1)),
                                 ole_variant(0), ole_variant(L"yes"), ole_variant(L" Off "), ole_variant(L"t"),
                                 ole_variant(L"FALS"), ole_variant(L"on"), ole_variant(L"0")})
        EXPECT_TRUE(checks.takes(0, v)) << v.to_string();
    for (const ole_variant& v : {ole_variant(2), ole_variant(-1), ole_variant(1.0), ole_variant(L"o"),
                                 ole_variant(L"maybe"), ole_variant(L"truest"), ole_variant(L"")})
        EXPECT_FALSE(checks.takes(0, v)) << v.to_string();
    EXPECT_EQ(checks.why_not(0, ole_variant(2)), L"The value 2 of column 'b' does not fit boolean");
    EXPECT_EQ(checks.why_not(0, ole_variant(L"maybe")), L"The text 'maybe' of column 'b' is no boolean");

    const ole_variant five(std::vector<unsigned char>(5, 0x5C));
    EXPECT_TRUE(checks.takes(1, five));
    checks.limit_bytea(4);
    EXPECT_FALSE(checks.takes(1, five));
    EXPECT_TRUE(checks.takes(1, ole_variant(std::vector<unsigned char>(4, 0x5C))));
    EXPECT_TRUE(checks.takes(1, ole_variant(L"text goes as its bytes")));
    EXPECT_EQ(checks.why_not(1, five),
              L"The value of column 'y' is 5 bytes long, more than a text COPY line carries (4 bytes)");
}

TEST(PgsColumnChecks, ValuesAreJudgedByTheirColumn) {
    pgs_ftd num(0, udb_name(L"n"), VT_DECIMAL, false, "numeric", 5, 2);
    pgs_ftd any_num(0, udb_name(L"a"), VT_DECIMAL, true, "numeric");
    pgs_ftd small(0, udb_name(L"s"), VT_I2, false, "smallint", 16, 0);
    pgs_ftd name(3, udb_name(L"t"), VT_BSTR, false, "character varying");
    pgs_ftd text(0, udb_name(L"x"), VT_BSTR, false, "text");
    pgs_ftd day(0, udb_name(L"d"), VT_DATE, true, "date");
    const pgs_column_checks checks({&num, &any_num, &small, &name, &text, &day, nullptr});

    // NULL only where the column may be empty.
    EXPECT_TRUE(checks.takes(0, ole_variant()));
    EXPECT_FALSE(checks.takes(1, ole_variant()));
    EXPECT_FALSE(checks.takes(5, ole_variant::make_null()));
    EXPECT_EQ(checks.why_not(1, ole_variant()), L"The value of column 'a' is NULL");
    EXPECT_TRUE(checks.not_null(1));
    EXPECT_FALSE(checks.not_null(0));

    // Numbers of every kind against numeric(5,2); an unbounded numeric takes any.
    EXPECT_TRUE(checks.takes(0, ole_variant(999)));
    EXPECT_FALSE(checks.takes(0, ole_variant(1000)));
    EXPECT_FALSE(checks.takes(0, ole_variant(static_cast<unsigned long long>(1) << 63)));
    EXPECT_TRUE(checks.takes(0, ole_variant(999.994)));
    EXPECT_FALSE(checks.takes(0, ole_variant(999.995f)));
    EXPECT_TRUE(checks.takes(0, ole_variant(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_FALSE(checks.takes(0, ole_variant(-std::numeric_limits<double>::infinity())));
    EXPECT_FALSE(checks.takes(0, ole_variant::from_string("1234.500", VT_DECIMAL)));
    EXPECT_EQ(checks.why_not(0, ole_variant::from_string("1234.500", VT_DECIMAL)),
              L"The value 1234.500 of column 'n' does not fit numeric(5,2)");
    EXPECT_TRUE(checks.takes(0, ole_variant(L"12345")));  // text: the server reads it
    EXPECT_TRUE(checks.takes(1, ole_variant(1e300)));

    // Integers against smallint; a real or a decimal only when whole.
    EXPECT_TRUE(checks.takes(2, ole_variant(static_cast<short>(-32768))));
    EXPECT_FALSE(checks.takes(2, ole_variant(40000)));
    EXPECT_EQ(checks.why_not(2, ole_variant(40000)), L"The value 40000 of column 's' does not fit smallint");
    EXPECT_TRUE(checks.takes(2, ole_variant(true)));
    EXPECT_FALSE(checks.takes(2, ole_variant(1.5)));
    EXPECT_EQ(checks.why_not(2, ole_variant(1.5)), L"The value 1.5 of column 's' does not fit smallint");
    EXPECT_TRUE(checks.takes(2, ole_variant(-32768.0)));
    EXPECT_FALSE(checks.takes(2, ole_variant(32768.0f)));
    EXPECT_FALSE(checks.takes(2, ole_variant(1e300)));
    EXPECT_TRUE(checks.takes(2, ole_variant::from_string("12.000", VT_DECIMAL)));
    EXPECT_FALSE(checks.takes(2, ole_variant::from_string("12.010", VT_DECIMAL)));
    EXPECT_FALSE(checks.takes(2, ole_variant::from_string("0.5", VT_DECIMAL)));
    EXPECT_FALSE(checks.takes(2, ole_variant::from_string("99999999999999999999", VT_DECIMAL)));
    EXPECT_TRUE(checks.takes(2, ole_variant(L"7")));  // text: the server reads it

    // Text by its characters, not its bytes; numbers by the text they are sent as.
    ole_variant utf8;
    ASSERT_TRUE(utf8.attach_utf8_whole("\xC3\xA9\xC3\xA9\xC3\xA9"));
    EXPECT_TRUE(checks.takes(3, utf8));
    ASSERT_TRUE(utf8.attach_utf8_whole("abcd"));
    EXPECT_FALSE(checks.takes(3, utf8));
    EXPECT_EQ(checks.why_not(3, utf8),
              L"The text of column 't' is 4 characters long, more than its type character varying(3) holds");
    EXPECT_FALSE(checks.takes(3, ole_variant(L"wide")));
    EXPECT_TRUE(checks.takes(3, ole_variant(123)));
    EXPECT_FALSE(checks.takes(3, ole_variant(1234)));
    EXPECT_TRUE(checks.takes(3, ole_variant(true)));  // "1"
    EXPECT_TRUE(checks.takes(4, utf8));
    EXPECT_TRUE(checks.takes(4, ole_variant(-1.7976931348623157e308)));

    // Wide text needs a UTF-8 form in any column.
    const std::wstring surrogate{L'a', static_cast<wchar_t>(0xD800)};
    for (std::size_t i : {4u, 5u, 6u}) {
        EXPECT_FALSE(checks.takes(i, ole_variant(std::wstring_view(surrogate)))) << i;
        EXPECT_TRUE(checks.takes(i, ole_variant(L"\u00e9t\u00e9"))) << i;
    }
    EXPECT_EQ(checks.why_not(4, ole_variant(std::wstring_view(surrogate))),
              L"The text of column 'x' holds a lone surrogate at character 1, which has no UTF-8 form");

    // Other columns and values are the writer's and the server's to judge.
    EXPECT_TRUE(checks.takes(6, ole_variant(1e300)));
    EXPECT_TRUE(checks.takes(5, ole_variant(7)));
}

}  // namespace
