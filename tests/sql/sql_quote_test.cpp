// Names and texts put into MySQL statements: the server reads back exactly
// what was meant, whatever the session's sql_mode and character set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/sql_quote.h"
#include "sql/sql_res.h"
#include "support/hostile_texts.h"
#include "support/sql_fixture.h"

namespace {

TEST(SqlQuote, NamesAreQuotedFrom410OnWithInnerBackquotesDoubled) {
    EXPECT_EQ(sql_quote_name("order items", 0x05002D), "`order items`");
    EXPECT_EQ(sql_quote_name("we`ird", 0x05002D), "`we``ird`");
    EXPECT_EQ(sql_quote_name("``", 0x040100), "``````");
    EXPECT_EQ(sql_quote_name("order items", 0x04001B), "order items");  // old servers: bare
    EXPECT_EQ(sql_quote_name(std::wstring_view(L"we`ird"), 0x05002D), L"`we``ird`");
    EXPECT_EQ(sql_quote_name(std::wstring_view(L"a b"), 0x04001B), L"a b");
    EXPECT_EQ(sql_quote_ident(std::wstring_view(L"\u8868`")), L"`\u8868```");
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// Texts that change on the way as bytes, beside the shared ones: NUL, and
// characters of gbk and sjis whose trailing byte is a backslash (0x815C,
// 0x955C), and a lead byte with a quote after it (0xBF27 is no gbk character).
const std::vector<std::string> mysql_hostile_texts = [] {
    std::vector<std::string> texts = hostile_texts;
    for (std::string bytes :
         {std::string("x\0y", 3), std::string("\0", 1), std::string("\x81\x5c"), std::string("\x81\x5c'"),
          std::string("\x95\x5c"), std::string("\x95\x5c\\'x"), std::string("\xbf'"), std::string("\xbf\\")})
        texts.push_back(std::move(bytes));
    return texts;
}();

// A session of its own: its character set, the sql_mode it starts with (as
// an option file's init-command or the server's global mode gives it) and
// one it changes to later.
struct session_kind {
    const char* charset;
    const char* mode_at_connect;  // empty: the server's
    const char* mode_later;       // empty: none
};

const session_kind utf8_sessions[] = {
    {"utf8mb4", "", ""},
    {"utf8mb4", "NO_BACKSLASH_ESCAPES", ""},
    {"utf8mb4", "", "ANSI,NO_BACKSLASH_ESCAPES"},
    {"utf8mb4", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES"},
};
const session_kind multibyte_sessions[] = {
    {"gbk", "", ""},
    {"gbk", "NO_BACKSLASH_ESCAPES", ""},
    {"sjis", "", ""},
    {"sjis", "", "NO_BACKSLASH_ESCAPES"},
};

class SqlQuoteTest : public sql_server_test {
protected:
    sql_connection session(const session_kind& kind) {
        const server_address s = mysql_test_server();
        sql_connection m(mysql_init(nullptr));
        const std::string init = std::string("SET SESSION sql_mode = '") + kind.mode_at_connect + "'";
        if (*kind.mode_at_connect) mysql_options(m.get(), MYSQL_INIT_COMMAND, init.c_str());
        mysql_options(m.get(), MYSQL_SET_CHARSET_NAME, kind.charset);
        if (!mysql_real_connect(m.get(), s.host.c_str(), s.user.c_str(), s.password.c_str(), db.c_str(),
                                static_cast<unsigned>(s.port), nullptr, 0)) {
            ADD_FAILURE() << mysql_error(m.get());
            return nullptr;
        }
        EXPECT_STREQ(mysql_character_set_name(m.get()), kind.charset);
        if (*kind.mode_later) run(m.get(), std::string("SET SESSION sql_mode = '") + kind.mode_later + "'");
        return m;
    }

    // The first cell of the statement's one row.
    static std::string run(MYSQL* m, const std::string& sql) {
        if (mysql_real_query(m, sql.data(), sql.size()) != 0) {
            ADD_FAILURE() << hex(sql) << ": " << mysql_error(m);
            return {};
        }
        const sql_result res(mysql_store_result(m));
        if (!res) return {};
        const MYSQL_ROW row = mysql_fetch_row(res.get());
        if (!row || !row[0]) return {};
        return std::string(row[0], mysql_fetch_lengths(res.get())[0]);
    }

    static std::string trace(const session_kind& kind) {
        return std::string(kind.charset) + " [" + kind.mode_at_connect + "] [" + kind.mode_later + "]";
    }
};

TEST_F(SqlQuoteTest, TextsReadBackAsTheirBytesWhateverTheSession) {
    std::vector<session_kind> kinds(std::begin(utf8_sessions), std::end(utf8_sessions));
    kinds.insert(kinds.end(), std::begin(multibyte_sessions), std::end(multibyte_sessions));
    for (const session_kind& kind : kinds) {
        SCOPED_TRACE(trace(kind));
        const sql_connection m = session(kind);
        ASSERT_TRUE(m);
        for (const std::string& text : mysql_hostile_texts)
            EXPECT_EQ(run(m.get(), "SELECT HEX(" + sql_quote_literal(m.get(), text) + ")"), hex(text)) << hex(text);
    }
}

// Names travel as UTF-8 on the UTF-8 connection the engine makes; each names
// a table and its column, both read back from the catalogue.
TEST_F(SqlQuoteTest, NamesReadBackAsTheirTextWhateverTheMode) {
    const std::string names[] = {"a`b",  "``",  "`; DROP TABLE victim; --", "it's", "a\\b", "\\",
                                 "a\"b", "x.y", "\xe8\xa1\xa8`\xe6\x97\xa5"};
    for (const session_kind& kind : utf8_sessions) {
        SCOPED_TRACE(trace(kind));
        const sql_connection m = session(kind);
        ASSERT_TRUE(m);
        for (const std::string& name : names) {
            const std::string table = sql_quote_ident(db) + "." + sql_quote_ident(name);
            const std::string column = sql_quote_ident(name);
            run(m.get(), "CREATE TABLE " + table + " (" + column + " INT)");
            run(m.get(), "INSERT INTO " + table + " (" + column + ") VALUES (7)");
            EXPECT_EQ(run(m.get(), "SELECT " + column + " FROM " + table), "7") << name;
            EXPECT_EQ(run(m.get(), "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
                                       sql_quote_literal(m.get(), db) +
                                       " AND TABLE_NAME = " + sql_quote_literal(m.get(), name)),
                      name);
            run(m.get(), "DROP TABLE " + table);
        }
    }
}

}  // namespace
