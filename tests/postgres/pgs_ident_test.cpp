// Names, literals and connection-string values towards the server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <pqxx/pqxx>

#include "postgres/pgs_exc.h"
#include "postgres/pgs_ident.h"
#include "postgres/pgs_pqxx.h"
#include "support/hostile_texts.h"
#include "support/pgs_scratch.h"
#include "tk/tk_utils.h"

namespace {

TEST(PgsIdent, FoldLowersAsciiOnlyAndClipsLikeTheServer) {
    EXPECT_EQ(pgs_fold_name(L"MyTable#1"), "mytable#1");
    EXPECT_EQ(pgs_fold_name(L"\u00c9T\u00c9"), "\xc3\x89t\xc3\x89");  // only ASCII folds
    EXPECT_EQ(pgs_fold_name(std::wstring(70, L'A')), std::string(63, 'a'));
    // 62 ASCII bytes and a two-byte letter: the letter is left out whole.
    EXPECT_EQ(pgs_fold_name(std::wstring(62, L'a') + L"\u00e9"), std::string(62, 'a'));
}

TEST(PgsIdent, Quoting) {
    EXPECT_EQ(pgs_quote_ident("order"), "\"order\"");
    EXPECT_EQ(pgs_quote_ident("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(pgs_qualified("public", "t"), "\"public\".\"t\"");
    EXPECT_EQ(pgs_qualified("", "t"), "\"t\"");
    EXPECT_EQ(pgs_quote_literal("it's"), "'it''s'");
    // A backslash makes it an escape string, which reads the same whatever
    // standard_conforming_strings says.
    EXPECT_EQ(pgs_quote_literal("a\\'b\\"), "E'a\\\\''b\\\\'");
    EXPECT_EQ(pgs_quote_literal(std::wstring_view(L"C:\\temp")), L"E'C:\\\\temp'");
    EXPECT_EQ(pgs_quote_literal(std::wstring_view(L"it's")), L"'it''s'");
    EXPECT_EQ(pgs_conn_value(""), "''");
    EXPECT_EQ(pgs_conn_value("a b'c\\d"), "'a b\\'c\\\\d'");
}

// No PostgreSQL name or text holds NUL; libpq would end the statement there.
TEST(PgsIdent, NulIsRefusedNotCut) {
    const std::string nul("a\0b", 3);
    EXPECT_THROW(pgs_quote_ident(nul), pgs_exception);
    EXPECT_THROW(pgs_qualified("public", nul), pgs_exception);
    EXPECT_THROW(pgs_quote_literal(nul), pgs_exception);
    EXPECT_THROW(pgs_quote_literal(std::wstring_view(L"a\0b", 3)), pgs_exception);
}

class PgsQuoteTest : public ::testing::Test {
protected:
    static std::string text_of(const pqxx::result& r) { return r[0][0].as<std::string>(); }

    pgs_scratch::database db{"pgsq"};
    std::unique_ptr<pqxx::connection> conn = pgs_scratch::admin(db.name());
};

TEST_F(PgsQuoteTest, TextsReadBackWhateverStandardConformingStrings) {
    for (const char* setting : {"on", "off"}) {
        SCOPED_TRACE(setting);
        pqxx::nontransaction tx(*conn);
        tx.exec(std::string("SET standard_conforming_strings = ") + setting);
        for (const std::string& text : hostile_texts) {
            EXPECT_EQ(text_of(tx.exec("SELECT " + pgs_quote_literal(text))), text);
            const std::wstring wide = tk_utf8_to_unicode(text);
            EXPECT_EQ(text_of(tx.exec("SELECT " + tk_to_utf8(pgs_quote_literal(std::wstring_view(wide))))), text);
            EXPECT_EQ(text_of(pgs_exec_params(tx, "SELECT $1::text", text)), text);
        }
        // libpq would end a parameter at NUL: a shorter value, no error.
        EXPECT_THROW(pgs_exec_params(tx, "SELECT $1::text", std::string("a\0b", 3)), pgs_exception);
    }
}

// Each name names a schema, a table in it and its column, all read back from
// the catalogue.
TEST_F(PgsQuoteTest, NamesReadBackAsTheirText) {
    const std::string names[] = {
        "a\"b",   "\"\"", "\"; DROP TABLE victim; --", "it's", "a\\b", "\\", "x.y", "Mixed Case",
        "select", "E'x'", "\xe6\x97\xa5\"\xe8\xaa\x9e"};
    pqxx::nontransaction tx(*conn);
    tx.exec("SET standard_conforming_strings = off");  // names do not depend on it
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string table = pgs_qualified(name, name);
        tx.exec("CREATE SCHEMA " + pgs_quote_ident(name));
        tx.exec("CREATE TABLE " + table + " (" + pgs_quote_ident(name) + " int)");
        tx.exec("INSERT INTO " + table + " VALUES (7)");
        EXPECT_EQ(text_of(tx.exec("SELECT " + pgs_quote_ident(name) + " FROM " + table)), "7");
        const pqxx::result r = pgs_exec_params(
            tx,
            "SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
            "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2 AND a.attnum > 0",
            name, name);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(text_of(r), name);
    }
}

}  // namespace
