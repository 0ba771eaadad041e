// Identifier rules of the PostgreSQL side: acceptable names and safe names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postgres/pgs_ident.h"
#include "postgres/pgs_vali.h"
#include "tk/tk_exc.h"
#include "udb/udb_sche.h"

namespace {

// Letters of one, two and three bytes of UTF-8.
std::wstring a(std::size_t n) { return std::wstring(n, L'a'); }
std::wstring ya(std::size_t n) { return std::wstring(n, L'\u044f'); }
std::wstring zh(std::size_t n) { return std::wstring(n, L'\u4e2d'); }

TEST(PgsValidator, NamesThatFitSixtyThreeBytesAreKeptLongerOnesCutOnACharacter) {
    pgs_validator v;
    EXPECT_EQ(v.max_len(), pgs_max_ident_bytes);
    const struct {
        std::wstring name;
        std::size_t bytes;
        std::wstring safe;  // the name itself when acceptable
    } cases[] = {
        {a(29), 29, a(29)},
        {a(30), 30, a(30)},
        {a(31), 31, a(31)},
        {a(63), 63, a(63)},
        {a(64), 64, a(63)},
        {a(200), 200, a(63)},
        {ya(15), 30, ya(15)},
        {a(1) + ya(15), 31, a(1) + ya(15)},
        {a(1) + ya(31), 63, a(1) + ya(31)},
        {ya(32), 64, ya(31)},
        // The character across bytes 63 and 64 is left out whole.
        {a(2) + ya(31), 64, a(2) + ya(30)},
        {zh(21), 63, zh(21)},
        {zh(22), 66, zh(21)},
        {a(1) + zh(21), 64, a(1) + zh(20)},
        {a(2) + zh(21), 65, a(2) + zh(20)},
        // Characters are replaced before the cut: a "_" takes one byte.
        {std::wstring(64, L'\u26a1'), 192, L"A" + std::wstring(62, L'_')},
        {L"9" + a(63), 64, L"A9" + a(61)},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(pgs_utf8_size(c.name), c.bytes);
        EXPECT_EQ(v.is_acceptable(c.name), c.safe == c.name) << c.bytes;
        const std::wstring safe = v.get_safe_name(c.name);
        EXPECT_EQ(safe, c.safe) << c.bytes;
        EXPECT_TRUE(v.is_acceptable(safe)) << c.bytes;
    }
}

TEST(PgsValidator, AcceptableNames) {
    pgs_validator v;
    const struct {
        std::wstring name;
        bool ok;
    } cases[] = {
        {L"", false},
        {L"1abc", false},
        {L"_abc", false},
        {L"a b", false},
        {L"a-b", false},
        {L"a.b", false},
        {L"a$b#c_1", true},
        {L"$ab", false},
        {L"#ab", false},
        {L"\u00e9t\u00e9", true},
        {L"\u4e2d\u6587\u540d", true},
        {L"order", true},
        {L"a\"b", false},
        {L"customer_shipping_address_line_1", true},
    };
    for (const auto& c : cases) EXPECT_EQ(v.is_acceptable(c.name), c.ok) << pgs_utf8_size(c.name);
}

TEST(PgsValidator, RestrictedAndExistingNamesIgnoreCase) {
    pgs_validator v;
    v.add_restricted_name(L"Name");
    EXPECT_FALSE(v.is_acceptable(L"NAME"));
    EXPECT_EQ(v.get_safe_name(L"naME"), L"naME00000");

    // Existing names do not make a name unacceptable, only duplicated.
    v.add_existing_name(L"Other");
    EXPECT_TRUE(v.is_acceptable(L"other"));
    EXPECT_TRUE(v.is_duplicated(L"OTHER"));
    EXPECT_EQ(v.get_safe_name(L"oTHER"), L"oTHER00000");
}

TEST(PgsValidator, SafeNames) {
    pgs_validator v;
    const struct {
        std::wstring name, safe;
    } cases[] = {
        {L"1abc", L"A1abc"}, {L"_abc", L"A_abc"}, {L"a b-c.d", L"a_b_c_d"}, {L"", L"A"}, {L"x$y#", L"x$y#"},
    };
    for (const auto& c : cases) {
        const std::wstring safe = v.get_safe_name(c.name);
        EXPECT_EQ(safe, c.safe);
        EXPECT_TRUE(v.is_acceptable(safe));
    }
}

// Names given as a run gives table names: the sources are the names in use;
// an acceptable name is kept, any other gets its safe name, and each name
// given is restricted for the later ones.
TEST(PgsValidator, ClashesGetACounterWithinSixtyThreeBytes) {
    const struct {
        std::vector<std::wstring> names;  // in the run's order
        std::vector<std::wstring> given;
    } cases[] = {
        // Two long names whose first 63 bytes are the same.
        {{a(63) + L"1", a(63) + L"2", a(63) + L"3"}, {a(63), a(58) + L"00000", a(58) + L"00001"}},
        // A name that is the cut of another.
        {{a(63), a(64)}, {a(63), a(58) + L"00000"}},
        // Short names keep all of themselves in front of the counter.
        {{L"a b", L"a_b"}, {L"a_b00000", L"a_b"}},
        // Multibyte: the cut leaves room for the counter's five bytes.
        {{ya(32), ya(31)}, {ya(29) + L"00000", ya(31)}},
        {{zh(22), zh(21)}, {zh(19) + L"00000", zh(21)}},
        // The issue's column set: all of 32 characters, all kept.
        {{L"customer_shipping_address_line_1", L"customer_shipping_address_line_2",
          L"customer_shipping_address_line_3"},
         {L"customer_shipping_address_line_1", L"customer_shipping_address_line_2",
          L"customer_shipping_address_line_3"}},
    };
    for (const auto& c : cases) {
        pgs_tn_validator v(c.names, {});
        std::vector<std::wstring> given;
        for (const std::wstring& n : c.names) {
            std::wstring name = n;
            if (!v.is_acceptable(name)) {
                name = v.get_safe_name(name);
                v.add_existing_name(name);
            }
            v.add_restricted_name(name);
            EXPECT_LE(pgs_utf8_size(name), pgs_max_ident_bytes);
            given.push_back(name);
        }
        EXPECT_EQ(given, c.given);
    }
}

TEST(PgsValidator, CounterFormStaysWithinLimits) {
    pgs_validator v;
    v.add_existing_name(L"A");
    EXPECT_EQ(v.get_safe_name(L""), L"A00000");

    const std::wstring long_name = a(64);
    v.add_existing_name(a(63));
    EXPECT_EQ(v.get_safe_name(long_name), a(58) + L"00000");
    v.add_existing_name(a(58) + L"00000");
    EXPECT_EQ(v.get_safe_name(long_name), a(58) + L"00001");

    // Wide letters: the counter still fits the 63 bytes.
    v.add_existing_name(zh(21));
    EXPECT_EQ(v.get_safe_name(zh(21)), zh(19) + L"00000");
    EXPECT_EQ(v.get_safe_name(a(2) + zh(21)), a(2) + zh(20));
    v.add_existing_name(a(2) + zh(20));
    // 2 + 3 * 18 = 56 bytes; a nineteenth letter would pass 58.
    EXPECT_EQ(v.get_safe_name(a(2) + zh(21)), a(2) + zh(18) + L"00000");
}

TEST(PgsValidator, PreloadedNames) {
    udb_schema s;
    s.add(std::make_unique<t_ftd>(4, udb_name(L"Id"), 3, false, false, ole_variant(), 0));
    s.add(std::make_unique<t_ftd>(4, udb_name(L"a_b"), 3, false, false, ole_variant(), 0));
    pgs_fn_validator fn(s);
    EXPECT_TRUE(fn.is_duplicated(L"ID"));
    EXPECT_EQ(fn.get_safe_name(L"a b"), L"a_b00000");

    pgs_tn_validator tn({L"t1"}, {L"public.t2"});
    EXPECT_TRUE(tn.is_duplicated(L"T1"));
    EXPECT_TRUE(tn.is_duplicated(L"public.t2"));
    EXPECT_FALSE(tn.is_duplicated(L"t2"));
}

TEST(PgsValidator, SystemColumnNamesGetSafeColumnNames) {
    udb_schema s;
    for (const wchar_t* n : {L"xmin", L"xmax", L"cmin", L"cmax", L"ctid", L"tableoid", L"XMIN", L"oid"})
        s.add(std::make_unique<t_ftd>(4, udb_name(n), 3, false, false, ole_variant(), 0));
    pgs_fn_validator fn(s);
    for (const wchar_t* n : {L"xmin", L"xmax", L"cmin", L"cmax", L"ctid", L"tableoid"}) {
        EXPECT_FALSE(fn.is_acceptable(n));
        EXPECT_EQ(fn.get_safe_name(n), std::wstring(n) + L"00000");
    }
    // Quoted, another spelling is another name; oid is no system column since 12.
    EXPECT_TRUE(fn.is_acceptable(L"XMIN"));
    EXPECT_TRUE(fn.is_acceptable(L"Ctid"));
    EXPECT_TRUE(fn.is_acceptable(L"oid"));
    // Table names are not column names.
    EXPECT_TRUE(pgs_tn_validator({}, {}).is_acceptable(L"xmin"));
}

TEST(PgsValidator, NameValidatorIsASingleton) {
    {
        pgs_name_validator one;
        EXPECT_EQ(&pgs_name_validator::instance(), &one);
        EXPECT_THROW(pgs_name_validator second, tk_mail_assertion);
    }
    EXPECT_FALSE(pgs_name_validator::exists());
}

}  // namespace
