// Recordsets over real tables: windows, every type, descriptors, indexes,
// queries, and the failures a reader must not hide.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "sql/sql_exc.h"
#include "sql/sql_rpt.h"
#include "support/sql_fixture.h"
#include "support/trace_capture.h"
#include "tk/tk_utils.h"

namespace {

using SqlRecordsetTest = sql_server_test;

std::unique_ptr<sql_recordset> as_sql(std::unique_ptr<udb_recordset> p) {
    return std::unique_ptr<sql_recordset>(static_cast<sql_recordset*>(p.release()));
}

std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) v.push_back(std::to_string(i));
    return v;
}

TEST_F(SqlRecordsetTest, EveryRowOnceInOrderAcrossWindows) {
    auto d = open();
    for (int n : {0, 1, 255, 256, 257, 600}) {
        const std::string t = "rows_" + std::to_string(n);
        exec("CREATE TABLE `" + db + "`." + t + " (id INT PRIMARY KEY, pad VARCHAR(10)) ENGINE=InnoDB");
        if (n > 0) exec("INSERT INTO `" + db + "`." + t + " SELECT seq, 'x' FROM seq_1_to_" + std::to_string(n));
    }
    d = open();
    for (int n : {0, 1, 255, 256, 257, 600}) {
        auto rs = as_sql(d->get_table(tk_utf8_to_unicode("rows_" + std::to_string(n)), 1));
        EXPECT_EQ(rs->rec_count(), n);
        // Read twice: reset restarts the stream from the first row.
        EXPECT_EQ(column_texts(*rs, 0), numbers(1, n)) << n;
        EXPECT_EQ(column_texts(*rs, 0), numbers(1, n)) << n;
        EXPECT_EQ(rs->get_item(), nullptr);
        rs->next();  // past the end stays at the end
        EXPECT_TRUE(rs->is_eof());
    }
}

TEST_F(SqlRecordsetTest, ResetRightAfterOpeningDoesNotRereadTheFirstWindow) {
    exec("CREATE TABLE `" + db + "`.t (id INT) ENGINE=InnoDB");
    exec("INSERT INTO `" + db + "`.t SELECT seq FROM seq_1_to_300");
    auto d = open();
    auto rs = as_sql(d->get_table(L"t", 1));
    EXPECT_EQ(rs->rows_read(), 256);
    rs->reset();
    EXPECT_EQ(rs->rows_read(), 256);
    EXPECT_EQ(rs->get_item()->operator[](0).to_string(), "1");
    // A walk, prev inside the window, then reset.
    rs->next();
    rs->next();
    rs->prev();
    EXPECT_EQ((*rs->get_item())[0].to_string(), "2");
    EXPECT_EQ(column_texts(*rs, 0), numbers(1, 300));
}

// Rows of 64 KB: a window holds what fits in a few megabytes, not 256 of
// them, and every row still comes once and in order.
TEST_F(SqlRecordsetTest, LargeRowsMakeSmallerWindows) {
    exec("CREATE TABLE `" + db + "`.wide (id INT PRIMARY KEY, pad LONGTEXT) ENGINE=InnoDB");
    exec("INSERT INTO `" + db + "`.wide SELECT seq, REPEAT('w', 65536) FROM seq_1_to_300");
    auto d = open();
    auto rs = as_sql(d->get_table(L"wide", 1));
    EXPECT_LT(rs->rows_read(), 256);
    EXPECT_GT(rs->rows_read(), 1);
    EXPECT_EQ(column_texts(*rs, 0), numbers(1, 300));
    EXPECT_EQ(column_texts(*rs, 0), numbers(1, 300));
    std::size_t chars = 0;
    for (rs->reset(); !rs->is_eof(); rs->next()) chars += (*rs->get_item())[1].to_wstring().size();
    EXPECT_EQ(chars, 300u * 65536u);
}

// One row of boundary values and one row of NULLs for every MySQL type.
constexpr const char* all_types_ddl =
    "CREATE TABLE all_types ("
    " id INT NOT NULL PRIMARY KEY,"
    " ti TINYINT, tu TINYINT UNSIGNED, si SMALLINT, su SMALLINT UNSIGNED, mi MEDIUMINT, mu MEDIUMINT UNSIGNED,"
    " i INT, iu INT UNSIGNED, bi BIGINT, bu BIGINT UNSIGNED,"
    " d10 DECIMAL(10,2), d65 DECIMAL(65,30), du DECIMAL(10,2) UNSIGNED, d0 DECIMAL(10,0),"
    " f FLOAT, db DOUBLE, b1 BIT(1), b16 BIT(16), b64 BIT(64),"
    " dt DATE, dtm DATETIME(6), ts TIMESTAMP NULL, tm TIME, yr YEAR,"
    " ch CHAR(5), vc VARCHAR(50), tx TEXT, js JSON, tb TEXT COLLATE utf8mb4_bin,"
    " en ENUM('a','b c'), st SET('x','y'), bn BINARY(4), vb VARBINARY(10), bl BLOB"
    ") CHARACTER SET utf8mb4";

TEST_F(SqlRecordsetTest, EveryTypeWithBoundaryValuesAndNulls) {
    exec(std::string("USE `") + db + "`");
    exec(all_types_ddl);
    exec(
        "INSERT INTO all_types VALUES (1, -128, 255, -32768, 65535, -8388608, 16777215,"
        " -2147483648, 4294967295, -9223372036854775808, 18446744073709551615,"
        " -99999999.99, -99999999999999999999999999999999999.999999999999999999999999999999, 99999999.99, 12345,"
        " 3.5, -1.7976931348623157e308, b'1', b'1010010100001111', b'1111111111111111111111111111111111111111111111111111111111111111',"
        " '9999-12-31', '1000-01-01 00:00:00.000001', '2038-01-19 03:14:07', '23:59:59', 2155,"
        " 'abc', 'caf\xC3\xA9 \xF0\x9F\x98\x80', 'long text', '{\"k\": [1, 2]}', 'Bin\xC3\xA4r',"
        " 'b c', 'x,y', X'00FF0000', X'000102', X'0001FF00')");
    exec("INSERT INTO all_types (id) VALUES (2)");
    auto d = open();
    auto rs = as_sql(d->get_table(L"all_types", 1));
    const udb_schema& s = rs->schema();
    ASSERT_EQ(s.size(), 35u);
    auto col = [&](const wchar_t* name) { return &s.get_field(name); };

    const struct {
        const wchar_t* name;
        VARTYPE vt;
    } types[] = {
        {L"ti", VT_I1},       {L"tu", VT_UI1},      {L"si", VT_I2},   {L"su", VT_UI2},   {L"mi", VT_I4},
        {L"mu", VT_I4},       {L"i", VT_I4},        {L"iu", VT_UI4},  {L"bi", VT_I8},    {L"bu", VT_UI8},
        {L"d10", VT_DECIMAL}, {L"d65", VT_DECIMAL}, {L"f", VT_R4},    {L"db", VT_R8},    {L"b1", VT_BOOL},
        {L"b16", VT_I8},      {L"b64", VT_UI8},     {L"dt", VT_DATE}, {L"dtm", VT_DATE}, {L"ts", VT_DATE},
        {L"tm", VT_DATE},     {L"yr", VT_UI2},      {L"ch", VT_BSTR}, {L"vc", VT_BSTR},  {L"tx", VT_BSTR},
        {L"js", VT_BSTR},     {L"tb", VT_BSTR},     {L"en", VT_BSTR}, {L"st", VT_BSTR},  {L"bn", VT_BLOB},
        {L"vb", VT_BLOB},     {L"bl", VT_BLOB},
    };
    for (const auto& t : types) EXPECT_EQ(col(t.name)->vartype, t.vt) << std::string(t.name, t.name + wcslen(t.name));

    // Subtypes: date kinds, 64-bit sign, precision << 8 | scale (UNSIGNED has no sign position).
    EXPECT_EQ(col(L"dtm")->reserved, 1u);
    EXPECT_EQ(col(L"dt")->reserved, 2u);
    EXPECT_EQ(col(L"tm")->reserved, 3u);
    EXPECT_EQ(col(L"bi")->reserved, 1u);
    EXPECT_EQ(col(L"bu")->reserved, 2u);
    EXPECT_EQ(col(L"d10")->reserved, 2u + (10u << 8));
    EXPECT_EQ(col(L"du")->reserved, 2u + (10u << 8));
    EXPECT_EQ(col(L"d0")->reserved, 0u + (10u << 8));
    EXPECT_EQ(col(L"d65")->reserved, 30u + (65u << 8));
    EXPECT_EQ(col(L"vc")->size, 50u);  // declared characters, not the metadata's bytes
    EXPECT_TRUE(col(L"id")->b_not_null);
    ASSERT_EQ(rs->indexes().size(), 1u);
    EXPECT_TRUE(rs->indexes()[0].b_primary);

    rs->reset();
    const udb_record& r = *rs->get_item();
    auto text = [&](const wchar_t* name) {
        for (const udb_field& f : r)
            if (f.name == std::wstring_view(name)) return f.to_string();
        ADD_FAILURE() << "no field";
        return std::string();
    };
    auto field = [&](const wchar_t* name) -> const udb_field& {
        for (const udb_field& f : r)
            if (f.name == std::wstring_view(name)) return f;
        throw std::runtime_error("no field");
    };
    EXPECT_EQ(text(L"ti"), "-128");
    EXPECT_EQ(text(L"tu"), "255");
    EXPECT_EQ(text(L"si"), "-32768");
    EXPECT_EQ(text(L"su"), "65535");
    EXPECT_EQ(text(L"mi"), "-8388608");
    EXPECT_EQ(text(L"mu"), "16777215");
    EXPECT_EQ(text(L"i"), "-2147483648");
    EXPECT_EQ(text(L"iu"), "4294967295");
    EXPECT_EQ(text(L"bi"), "-9223372036854775808");
    EXPECT_EQ(text(L"bu"), "18446744073709551615");
    EXPECT_EQ(text(L"d10"), "-99999999.99");
    EXPECT_EQ(text(L"d65"), "-99999999999999999999999999999999999.999999999999999999999999999999");
    EXPECT_EQ(text(L"du"), "99999999.99");
    EXPECT_EQ(text(L"f"), "3.5e+00");
    EXPECT_EQ(text(L"db"), "-1.7976931348623157e+308");
    EXPECT_EQ(text(L"b1"), "1");
    EXPECT_EQ(field(L"b16").get_i8(), 0xA50F);
    EXPECT_EQ(field(L"b64").get_ui8(), ~0ull);
    EXPECT_EQ(text(L"dt"), "9999-12-31");
    EXPECT_EQ(text(L"dtm"), "1000-01-01 00:00:00.000001");
    EXPECT_EQ(text(L"ts"), "2038-01-19 03:14:07");
    EXPECT_EQ(text(L"tm"), "0000-00-00 23:59:59");
    EXPECT_EQ(text(L"yr"), "2155");
    EXPECT_EQ(text(L"ch"), "abc");
    EXPECT_EQ(field(L"vc").to_wstring(), std::wstring(L"caf\u00E9 ") + wchar_t(0x1F600));
    EXPECT_EQ(field(L"vc").size, 10u);  // the cell's bytes
    EXPECT_EQ(text(L"tx"), "long text");
    EXPECT_EQ(text(L"js"), "{\"k\": [1, 2]}");
    EXPECT_EQ(field(L"tb").to_wstring(), L"Bin\u00E4r");
    EXPECT_EQ(text(L"en"), "b c");
    EXPECT_EQ(text(L"st"), "x,y");
    EXPECT_EQ(text(L"bn"), "0x00FF0000");
    EXPECT_EQ(text(L"vb"), "0x000102");
    EXPECT_EQ(text(L"bl"), "0x0001FF00");

    rs->next();
    ASSERT_NE(rs->get_item(), nullptr);
    for (const udb_field& f : *rs->get_item())
        if (f.name != std::wstring_view(L"id")) {
            EXPECT_TRUE(f.is_empty()) << tk_to_utf8(f.name.str());
        }
    rs->next();
    EXPECT_TRUE(rs->is_eof());
}

TEST_F(SqlRecordsetTest, DescriptorsFromShowColumnsByNameDefaultsAndIndexes) {
    exec(std::string("USE `") + db + "`");
    exec("SET SESSION sql_mode = ''");
    exec("CREATE TABLE t (a INT NOT NULL, b VARCHAR(30) DEFAULT 'x''y',"
         " c DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00', e BIT(3) DEFAULT b'101', g BIT(1) DEFAULT b'1',"
         " h FLOAT(7,4), k INT DEFAULT 42, n BINARY(2) DEFAULT 'ab',"
         " PRIMARY KEY (a), UNIQUE KEY ub (b, a), KEY kc (k))");
    exec("SET SESSION sql_mode = DEFAULT");
    auto d = open();
    auto rs = as_sql(d->get_table(L"t", 1));
    const udb_schema& s = rs->schema();
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[0]->name.str(), L"a");
    EXPECT_EQ(s.get_field(L"b").size, 30u);
    EXPECT_EQ(s.get_field(L"b").def_value.to_string(), "x'y");
    // NOT NULL as the source says, but a zero-date default is none: nullable in the copy.
    EXPECT_TRUE(s.get_field(L"c").b_not_null);
    EXPECT_TRUE(s.get_field(L"c").def_value.is_empty());
    EXPECT_FALSE(udb_not_null_in_copy(s.get_field(L"c"), true));
    EXPECT_EQ(s.get_field(L"e").def_value.get_i8(), 5);
    EXPECT_EQ(s.get_field(L"g").def_value.to_string(), "1");
    // FLOAT(7,4) holds 1000.0000 (the float of 999.9999), one digit more than 7 - 4.
    EXPECT_EQ(s.get_field(L"h").vartype, VT_DECIMAL);
    EXPECT_EQ(s.get_field(L"h").reserved, 4u + (8u << 8));
    EXPECT_EQ(s.get_field(L"k").def_value.to_string(), "42");
    EXPECT_EQ(s.get_field(L"n").def_value.to_string(), "0x6162");

    const udb_indexes& ix = rs->indexes();
    ASSERT_EQ(ix.size(), 3u);
    EXPECT_EQ(ix[0].name, L"PRIMARY");
    EXPECT_TRUE(ix[0].b_primary);
    EXPECT_EQ(ix[1].name, L"ub");
    EXPECT_TRUE(ix[1].b_unique);
    EXPECT_FALSE(ix[1].b_primary);
    EXPECT_EQ(ix[1].field_names, (std::vector<std::wstring>{L"b", L"a"}));
    EXPECT_FALSE(ix[2].b_unique);
}

// SELECT * leaves invisible columns out; a table is read by its column names,
// so they arrive with their values, whatever their type.
TEST_F(SqlRecordsetTest, InvisibleColumnsAreReadWithTheirValues) {
    exec(std::string("USE `") + db + "`");
    exec("CREATE TABLE inv (h1 INT INVISIBLE DEFAULT 7, id INT PRIMARY KEY, `h 2` VARCHAR(10) INVISIBLE,"
         " f FLOAT INVISIBLE, v VARCHAR(5), d DATETIME INVISIBLE NULL)");
    exec("INSERT INTO inv (h1, id, `h 2`, f, v, d) SELECT seq, seq, CONCAT('h', seq), seq + 0.5, 'v',"
         " '2021-02-03 04:05:06' FROM seq_1_to_300");
    auto d = open();
    auto rs = as_sql(d->get_table(L"inv", 1));
    const udb_schema& s = rs->schema();
    ASSERT_EQ(s.size(), 6u);
    const wchar_t* names[] = {L"h1", L"id", L"h 2", L"f", L"v", L"d"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(s[i]->name.str(), names[i]);
    EXPECT_EQ(s.get_field(L"h1").def_value.to_string(), "7");
    EXPECT_EQ(s.get_field(L"h 2").size, 10u);
    EXPECT_EQ(s.get_field(L"f").vartype, VT_R4);
    EXPECT_EQ(column_texts(*rs, 0), numbers(1, 300));
    EXPECT_EQ(column_texts(*rs, 2).back(), "h300");
    EXPECT_EQ(column_texts(*rs, 3).front(), "1.5e+00");
    EXPECT_EQ(column_texts(*rs, 5).front(), "2021-02-03 04:05:06");
}

// Sizes count characters, as VARCHAR's declared length does, whatever the
// character set; binary strings count bytes.
TEST_F(SqlRecordsetTest, CharEnumAndSetSizesCountCharacters) {
    exec(std::string("USE `") + db + "`");
    exec("CREATE TABLE cs (c CHAR(4), c1 CHAR(1) CHARACTER SET latin1, e ENUM('a','it''s','\u00e9\u20ac\u20ac'),"
         " s SET('x','yy','z''z') CHARACTER SET latin1, v VARCHAR(7), b BINARY(3), c0 CHAR(0)) CHARACTER SET utf8mb4");
    auto d = open();
    const struct {
        const wchar_t* name;
        std::uint32_t size;
    } want[] = {{L"c", 4}, {L"c1", 1}, {L"e", 4}, {L"s", 8}, {L"v", 7}, {L"b", 3}, {L"c0", 0}};
    {
        auto rs = d->get_table(L"cs", 1);
        for (const auto& w : want) EXPECT_EQ(rs->schema().get_field(w.name).size, w.size) << tk_to_utf8(w.name);
    }
    auto rs = d->get_query(L"q", L"SELECT c, e, s FROM cs", 1);
    const std::uint32_t query_sizes[] = {4, 4, 8};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rs->schema()[i]->size, query_sizes[i]) << i;
}

// A default the server computes at insert time has no value to carry: the
// current time is kept as such, any other expression left out; literals of
// every kind (a text that reads like a function call too) stay as they were.
TEST_F(SqlRecordsetTest, ExpressionDefaultsAreNoValues) {
    exec(std::string("USE `") + db + "`");
    exec(
        "CREATE TABLE dv (u VARCHAR(40) DEFAULT (uuid()), r DOUBLE DEFAULT (rand() * 10), k INT DEFAULT (1 + 2),"
        " cc VARCHAR(20) DEFAULT (concat('a','b')), us VARCHAR(80) DEFAULT (user()),"
        " ts TIMESTAMP(3) NULL DEFAULT current_timestamp(3) ON UPDATE current_timestamp(3),"
        " dt DATETIME DEFAULT now(), lt DATETIME NOT NULL DEFAULT localtimestamp, lt2 DATETIME DEFAULT localtime()," +
        // Oracle MySQL takes the current time on a TIME column or a text only
        // as an expression.
        std::string(mysql_test_server_is_mariadb() ? " tm TIME DEFAULT current_timestamp," : "") +
        " dd DATE DEFAULT (curdate()), tx VARCHAR(30) DEFAULT " +
        (mysql_test_server_is_mariadb() ? "current_timestamp()," : "(current_timestamp()),") +
        " q VARCHAR(10) DEFAULT 'now()', q2 VARCHAR(10) DEFAULT 'uuid()', n INT DEFAULT 5, neg INT DEFAULT -5,"
        " dec1 DECIMAL(5,2) DEFAULT 1.50, ld DATE DEFAULT '2020-01-02', t24 TIME DEFAULT '24:00:00',"
        " b BIT(3) DEFAULT b'101', s VARCHAR(10) DEFAULT 'it''s', e VARCHAR(5) DEFAULT '', nl VARCHAR(5) DEFAULT 'NULL')");
    trace_capture trace(2);
    auto d = open();
    auto rs = d->get_table(L"dv", 1);
    const udb_schema& s = rs->schema();
    for (const wchar_t* n : {L"u", L"r", L"k", L"cc", L"us", L"tx"}) {
        EXPECT_TRUE(s.get_field(n).def_value.is_empty())
            << tk_to_utf8(n) << ": " << s.get_field(n).def_value.to_string();
        EXPECT_FALSE(s.get_field(n).b_default_now) << tk_to_utf8(n);
    }
    // Oracle MySQL shows the strings with their character set: concat(_utf8mb4\\'a\\',...).
    const char* const concat = mysql_test_server_is_mariadb() ? "concat('a','b')" : "concat(_utf8mb";
    for (const char* e : {"uuid()", "(rand() * 10)", "(1 + 2)", concat, "user()"})
        EXPECT_NE(trace.text().find(std::string("Default expression left out: ") + e), std::string::npos) << e;
    // The date of the insert stays that date.
    EXPECT_TRUE(s.get_field(L"dd").b_default_today);
    EXPECT_TRUE(s.get_field(L"dd").def_value.is_empty());
    for (const wchar_t* n : {L"ts", L"dt", L"lt", L"lt2", L"tm"}) {
        // MariaDB 11.8 keeps localtime() on a DATETIME as curtime(): an
        // expression, left out like the others.
        if (std::wstring_view(n) == L"tm" && !mysql_test_server_is_mariadb()) continue;
        if (std::wstring_view(n) == L"lt2" &&
            trace.text().find("Default expression left out: curtime()") != std::string::npos)
            continue;
        EXPECT_TRUE(s.get_field(n).b_default_now) << tk_to_utf8(n);
        EXPECT_TRUE(s.get_field(n).def_value.is_empty()) << tk_to_utf8(n);
    }
    EXPECT_TRUE(s.get_field(L"lt").b_not_null);
    const struct {
        const wchar_t* name;
        const char* text;
    } literals[] = {{L"q", "now()"},       {L"q2", "uuid()"},    {L"n", "5"},    {L"neg", "-5"}, {L"dec1", "1.50"},
                    {L"ld", "2020-01-02"}, {L"t24", "24:00:00"}, {L"s", "it's"}, {L"e", ""},     {L"nl", "NULL"}};
    for (const auto& l : literals) {
        EXPECT_EQ(s.get_field(l.name).def_value.to_string(), l.text) << tk_to_utf8(l.name);
        EXPECT_FALSE(s.get_field(l.name).b_default_now) << tk_to_utf8(l.name);
    }
    EXPECT_EQ(s.get_field(L"b").def_value.get_i8(), 5);
}

TEST_F(SqlRecordsetTest, QueriesOfAnyShape) {
    exec("CREATE TABLE `" + db + "`.t (a INT, b INT)");
    exec("INSERT INTO `" + db + "`.t SELECT seq, 1000 - seq FROM seq_1_to_600");
    auto d = open();
    {
        auto rs = d->get_query(L"q", L"select a, b as a from t where a <= 300 order by b;", 1);
        EXPECT_EQ(rs->rec_count(), 300);
        ASSERT_EQ(rs->schema().size(), 2u);
        std::vector<std::string> firsts = column_texts(*rs, 0), seconds = column_texts(*rs, 1);
        ASSERT_EQ(firsts.size(), 300u);
        EXPECT_EQ(firsts.front(), "300");  // the query's own order
        EXPECT_EQ(seconds.front(), "700");
        EXPECT_TRUE(rs->is_query());
    }
    {
        auto rs = d->get_query(L"q2", L"  SELECT COUNT(*) AS n FROM t ; ", 1);
        EXPECT_EQ(column_texts(*rs, 0), (std::vector<std::string>{"600"}));
    }
    EXPECT_THROW(d->get_query(L"bad", L"SELECT nope FROM t", 1), sql_exception);
    // A reader never writes: a statement that changes rows is refused.
    EXPECT_THROW(d->get_query(L"del", L"DELETE FROM t", 1), sql_exception);
    EXPECT_EQ(column_texts(*d->get_table(L"t", 1), 0).size(), 600u);
}

// A statement the server refuses while a table or query is read: the
// server's own text as the message, the statement and the error number kept.
TEST_F(SqlRecordsetTest, AFailedReadKeepsItsStatementAndErrorNumber) {
    exec("CREATE TABLE `" + db + "`.t (a INT)");
    auto d = open();
    try {
        d->get_query(L"bad", L"SELECT nope FROM t", 1);
        FAIL() << "a query of a missing column opened";
    } catch (const sql_exception& e) {
        EXPECT_EQ(e.error_number(), 1054u) << e.what();  // unknown column
        EXPECT_EQ(e.sqlstate(), "42S22");
        EXPECT_FALSE(e.connection_failed());
        EXPECT_EQ(e.message(), e.server_text());
        EXPECT_NE(e.statement().find("nope"), std::string::npos) << e.statement();
    }
}

// The numbers (from 1) of the rows read that note a cell left empty, once
// for each such cell.
std::vector<int> left_empty_rows(udb_recordset& rs) {
    std::vector<int> out;
    int n = 0;
    for (rs.reset(); !rs.is_eof(); rs.next()) {
        ++n;
        out.insert(out.end(), rs.get_item()->left_empty().size(), n);
    }
    return out;
}

TEST_F(SqlRecordsetTest, TimeOutsideADayIsLeftEmptyAndNotedOnItsRow) {
    exec("CREATE TABLE `" + db + "`.shifts (id INT, t TIME)");
    exec("INSERT INTO `" + db + "`.shifts VALUES (1, '08:00:00'), (2, '838:59:59'), (3, '-00:00:01'), (4, NULL)");
    auto d = open();
    auto rs = d->get_query(L"shifts", L"SELECT * FROM shifts ORDER BY id", 1);
    EXPECT_EQ(column_texts(*rs, 1), (std::vector<std::string>{"0000-00-00 08:00:00", "", "", ""}));
    EXPECT_EQ(left_empty_rows(*rs), (std::vector<int>{2, 3}));
}

// A run says what it reads before anything is said of the rows: opened so,
// a table or query reads its first rows on the first look at them; a
// definitions-only run reads none at all, and its recordset describes the
// source as a reading one does.
TEST_F(SqlRecordsetTest, RowsWhenReadAndDefinitionsOnly) {
    exec("CREATE TABLE `" + db + "`.t (id INT PRIMARY KEY, v VARCHAR(20), f FLOAT(7,4))");
    exec("INSERT INTO `" + db + "`.t SELECT seq, CONCAT('v', seq), seq / 4 FROM seq_1_to_300");
    auto d = open();
    exec("INSERT INTO `" + db + "`.t VALUES (0, CONCAT('x', CHAR(0)), 0)");  // left empty when read
    const struct {
        const char* what;
        std::wstring sql;  // empty: the table
    } sources[] = {{"table", L""}, {"query", L"SELECT id, v, f FROM t ORDER BY id"}};
    for (const auto& src : sources) {
        SCOPED_TRACE(src.what);
        auto opened = [&](int mode) {
            return as_sql(src.sql.empty() ? d->get_table(L"t", mode) : d->get_query(L"t", src.sql, mode));
        };
        struct column {
            std::wstring name;
            std::uint16_t vartype;
            std::uint32_t size, reserved;
            bool not_null;
            bool operator==(const column&) const = default;
        };
        auto columns_of = [](udb_recordset& rs) {
            std::vector<column> out;
            for (const t_ftd* c : rs.schema().columns())
                out.push_back({c->name.str(), c->vartype, c->size, c->reserved, c->b_not_null != 0});
            return out;
        };
        std::vector<column> described;
        {
            const auto reading = opened(1);
            EXPECT_GT(reading->rows_read(), 0);  // the first window was read on opening
            described = columns_of(*reading);
        }
        ASSERT_EQ(described.size(), 3u);
        {
            const auto later = opened(udb_database::rows_when_read_mode);
            EXPECT_EQ(later->rows_read(), 0);
            EXPECT_EQ(later->rec_count(), 301);
            EXPECT_EQ(columns_of(*later), described);
            EXPECT_EQ(column_texts(*later, 0), numbers(0, 300));
            EXPECT_EQ(left_empty_rows(*later), std::vector<int>{1});
        }
        const auto defs = opened(udb_database::definitions_mode);
        EXPECT_EQ(defs->rows_read(), 0);
        EXPECT_TRUE(defs->is_eof());
        defs->reset();
        EXPECT_TRUE(defs->is_eof());
        EXPECT_EQ(defs->rows_read(), 0);
        EXPECT_EQ(defs->rec_count(), 301);
        EXPECT_EQ(columns_of(*defs), described);
        // Nothing of it is left on the connection.
        EXPECT_TRUE(d->query(L"SELECT 1"));
    }
}

// The catalogue shows a BINARY default padded with zero bytes, and SHOW CREATE
// TABLE the bytes that are not UTF-8. Each default is the value a row
// omitting the column gets.
TEST_F(SqlRecordsetTest, EmptyAndBinaryDefaultsAreTheirValues) {
    exec("CREATE TABLE `" + db +
         "`.defs (id INT, d BINARY(32) NOT NULL DEFAULT '', hi VARBINARY(10) DEFAULT x'FF27005C41', "
         "q VARBINARY(5) DEFAULT '?', e VARBINARY(5) NOT NULL DEFAULT '', v VARCHAR(5) NOT NULL DEFAULT '', "
         "n VARCHAR(5) NULL, nul VARCHAR(5) DEFAULT 'a\\0b', t TEXT " +
         mysql_blob_default("'q'") + ", tb BLOB NOT NULL " + mysql_blob_default("''") + ")");
    auto d = open();
    auto rs = as_sql(d->get_table(L"defs", 1));
    const udb_schema& s = rs->schema();
    EXPECT_EQ(s.get_field(L"d").def_value.to_string(), "0x" + std::string(64, '0'));
    EXPECT_EQ(s.get_field(L"hi").def_value.to_string(), "0xFF27005C41");
    EXPECT_EQ(s.get_field(L"q").def_value.to_string(), "0x3F");
    EXPECT_EQ(s.get_field(L"e").def_value.vartype(), VT_ARRAY_UI1);
    EXPECT_EQ(s.get_field(L"e").def_value.get_safe_array_size(), 0u);
    EXPECT_EQ(s.get_field(L"v").def_value.vartype(), VT_BSTR);  // '' is a default
    EXPECT_EQ(s.get_field(L"v").def_value.to_string(), "");
    EXPECT_TRUE(s.get_field(L"n").def_value.is_empty());    // NULL is none
    EXPECT_TRUE(s.get_field(L"nul").def_value.is_empty());  // a text cannot hold NUL
    EXPECT_EQ(s.get_field(L"t").def_value.to_string(), "q");
    EXPECT_EQ(s.get_field(L"tb").def_value.vartype(), VT_ARRAY_UI1);
}

TEST_F(SqlRecordsetTest, ALostConnectionMidTableIsAnErrorNotTheEnd) {
    exec("CREATE TABLE `" + db + "`.big (id INT, pad VARCHAR(2000))");
    exec("INSERT INTO `" + db + "`.big SELECT seq, REPEAT('p', 2000) FROM seq_1_to_20000");
    auto d = open();
    auto rs = d->get_table(L"big", 1);
    const unsigned long id = mysql_thread_id(engine->handle());
    ASSERT_EQ(mysql_query(second_connection(), ("KILL " + std::to_string(id)).c_str()), 0);
    std::int64_t n = 0;
    EXPECT_THROW(
        {
            for (rs->reset(); !rs->is_eof(); rs->next()) ++n;
        },
        sql_exception);
    EXPECT_LT(n, 20000);
    rs.reset();
    d.reset();
    sql_test_connect(*engine);
}

// A run that ends in the middle of a table does not read the rest only to
// drop it: the server is asked to end the statement, and the connection
// stays usable.
TEST_F(SqlRecordsetTest, AbandonEndsTheStatementAndKeepsTheConnection) {
    exec("CREATE TABLE `" + db + "`.big (id INT, pad VARCHAR(2000))");
    exec("INSERT INTO `" + db + "`.big SELECT seq, REPEAT('p', 2000) FROM seq_1_to_20000");
    for (bool read_to_the_end : {false, true}) {
        SCOPED_TRACE(read_to_the_end);
        trace_capture trace(2);
        auto d = open();
        auto rs = as_sql(d->get_table(L"big", 1));
        rs->reset();
        if (read_to_the_end)
            for (; !rs->is_eof(); rs->next()) {}
        rs->abandon();
        // Only a statement still sending is interrupted.
        EXPECT_EQ(trace.text().find("interrupt_statement") != std::string::npos, !read_to_the_end);
        rs.reset();
        d.reset();
        ASSERT_EQ(mysql_query(engine->handle(), "SELECT 1"), 0) << mysql_error(engine->handle());
        mysql_free_result(mysql_store_result(engine->handle()));
    }
}

TEST_F(SqlRecordsetTest, RowsComeFromOneSnapshotWhileOthersWrite) {
    exec("CREATE TABLE `" + db + "`.s (id INT PRIMARY KEY, pad VARCHAR(2000)) ENGINE=InnoDB");
    exec("INSERT INTO `" + db + "`.s SELECT seq, REPEAT('p', 2000) FROM seq_1_to_5000");
    auto d = open();
    auto rs = d->get_table(L"s", 1);
    EXPECT_EQ(rs->rec_count(), 5000);
    MYSQL* other = second_connection();
    ASSERT_EQ(mysql_query(other, "DELETE FROM s WHERE id % 2 = 0"), 0) << mysql_error(other);
    if (!mysql_test_server_is_mariadb()) {
        ASSERT_EQ(mysql_query(other, mysql_seq_rows_session().c_str()), 0) << mysql_error(other);
    }
    const std::string more = mysql_test_sql("INSERT INTO s SELECT seq, 'n' FROM seq_5001_to_6000");
    ASSERT_EQ(mysql_query(other, more.c_str()), 0) << mysql_error(other);
    EXPECT_EQ(column_texts(*rs, 0), numbers(1, 5000));
}

// MySQL's text of a FLOAT keeps six digits; a table read must give the stored
// float exactly (as its double), through windows and after reset.
TEST_F(SqlRecordsetTest, FloatColumnsArriveWithEveryBitOfTheStoredValue) {
    exec(std::string("USE `") + db + "`");
    // MySQL 8.4 took AUTO_INCREMENT away from FLOAT columns; MariaDB keeps it.
    const bool mariadb = mysql_test_server_is_mariadb();
    exec(std::string("CREATE TABLE ft (id INT PRIMARY KEY, `we``ird f` FLOAT NOT NULL,"
                     " u FLOAT UNSIGNED, p FLOAT(20), h FLOAT(7,4), db DOUBLE, k FLOAT NOT NULL") +
         (mariadb ? " AUTO_INCREMENT" : "") + ", KEY (k))");
    const struct {
        const char* literal;
        float value;
    } cases[] = {
        {"1.2345678", 1.2345678f},
        {"3.4028234663852886e38", FLT_MAX},
        {"-3.4028234663852886e38", -FLT_MAX},
        {"1.1754943508222875e-38", FLT_MIN},
        {"1.401298464324817e-45", std::nextafter(0.0f, 1.0f)},  // the smallest subnormal
        {"-0e0", mariadb ? 0.0f : -0.0f},                       // MariaDB keeps no negative zero, MySQL does
        {"16777216", 16777216.0f},                              // 2^24: its text is "1.67772e7"
        {"16777215", 16777215.0f},
        {"16777217", 16777216.0f},  // no float holds it: the server stores 2^24
        {"0.1", 0.1f},
    };
    int id = 0;
    for (const auto& c : cases) {
        ++id;
        exec("INSERT INTO ft (id, `we``ird f`, u, p, h, db, k) VALUES (" + std::to_string(id) + ", " + c.literal +
             ", ABS(" + c.literal + "), " + c.literal + ", 1.2345, " + c.literal + ", " + std::to_string(id) + ".5)");
    }
    exec("INSERT INTO ft (id, `we``ird f`, k) SELECT seq, seq + 0.25, seq FROM seq_100_to_399");  // past one window

    trace_capture trace(1);
    auto d = open();
    auto rs = as_sql(d->get_table(L"ft", 1));
    EXPECT_NE(trace.text().find("SELECT `id`, `we``ird f` * 1e0 AS `we``ird f`, `u` * 1e0 AS `u`, `p` * 1e0 AS `p`,"
                                " `h`, `db`, `k` * 1e0 AS `k` FROM `ft`"),
              std::string::npos);
    EXPECT_EQ(rs->rec_count(), 310);

    // Described as the FLOAT columns they are, not as the DOUBLE expressions read.
    const udb_schema& s = rs->schema();
    ASSERT_EQ(s.size(), 7u);
    const wchar_t* names[] = {L"id", L"we`ird f", L"u", L"p", L"h", L"db", L"k"};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(s[i]->name.str(), names[i]);
    for (const wchar_t* n : {L"we`ird f", L"u", L"p", L"k"}) {
        EXPECT_EQ(s.get_field(n).vartype, VT_R4);
        EXPECT_EQ(s.get_field(n).size, 12u);
    }
    EXPECT_TRUE(s.get_field(L"we`ird f").b_not_null);
    EXPECT_FALSE(s.get_field(L"u").b_not_null);
    EXPECT_EQ(s.get_field(L"k").b_auto_increment, mariadb);
    EXPECT_FALSE(s.get_field(L"p").b_auto_increment);
    EXPECT_EQ(s.get_field(L"h").vartype, VT_DECIMAL);  // FLOAT(7,4) is a decimal, read as it stands
    EXPECT_EQ(s.get_field(L"db").vartype, VT_R8);

    auto same_bits = [](const ole_variant& v, double want) {
        return v.vartype() == VT_R8 && std::memcmp(&v.get_var().r8, &want, sizeof want) == 0;
    };
    for (int pass = 0; pass < 2; ++pass) {  // the second after reset, from a new statement
        rs->reset();
        for (const auto& c : cases) {
            ASSERT_FALSE(rs->is_eof());
            const udb_record& r = *rs->get_item();
            EXPECT_TRUE(same_bits(r[1], static_cast<double>(c.value))) << c.literal << " " << r[1].to_string();
            EXPECT_TRUE(same_bits(r[2], static_cast<double>(std::fabs(c.value)))) << c.literal;
            EXPECT_TRUE(same_bits(r[3], static_cast<double>(c.value))) << c.literal;
            EXPECT_TRUE(same_bits(r[4], static_cast<double>(1.2345f)));  // FLOAT(7,4): the float too
            rs->next();
        }
        std::int64_t n = 0;
        for (; !rs->is_eof(); rs->next(), ++n) {
            const udb_record& r = *rs->get_item();
            EXPECT_TRUE(same_bits(r[1], 100 + n + 0.25)) << n;
            EXPECT_TRUE(r[2].is_empty_or_null());
        }
        EXPECT_EQ(n, 300);
    }
    rs.reset();

    // Every FLOAT equals the server's own exact double of it.
    auto exact = d->query_tmp("SELECT CAST(`we``ird f` AS DOUBLE), CAST(k AS DOUBLE) FROM ft ORDER BY id");
    rs = as_sql(d->get_table(L"ft", 1));
    for (exact->reset(), rs->reset(); !exact->is_eof(); exact->next(), rs->next()) {
        ASSERT_FALSE(rs->is_eof());
        EXPECT_TRUE(same_bits((*rs->get_item())[1], (*exact->get_item())[0].get_var().r8));
        EXPECT_TRUE(same_bits((*rs->get_item())[6], (*exact->get_item())[1].get_var().r8));
    }
}

TEST_F(SqlRecordsetTest, TablesWithoutFloatColumnsByNameAndQueriesAsTheyStand) {
    exec(std::string("USE `") + db + "`");
    exec("CREATE TABLE nf (id INT, d DOUBLE, h FLOAT(7,4))");
    exec("CREATE TABLE fl (f FLOAT)");
    exec("INSERT INTO fl VALUES (1.2345678)");
    trace_capture trace(1);
    auto d = open();
    auto rs = as_sql(d->get_table(L"nf", 1));
    EXPECT_NE(trace.text().find("sql_limited_query(SELECT `id`, `d`, `h` FROM `nf`)"), std::string::npos);
    rs.reset();
    // A user's SELECT is sent as written; its FLOAT arrives as the float the
    // server stores, as a table's does, not as the six digits of its text.
    rs = as_sql(d->get_query(L"q", L"SELECT f FROM fl", 1));
    EXPECT_EQ(rs->schema()[0]->vartype, VT_R4);
    EXPECT_EQ(rs->get_item()->operator[](0).to_string(), "1.2345677614212036e+00");
}

// A value that cannot be carried refuses its row where the column is NOT NULL
// in the copy, through every window and after reset; a NOT NULL date column
// whose default is the zero date is nullable there, so its zero dates are NULL.
TEST_F(SqlRecordsetTest, BadCellsRefuseTheirRowOnlyInNotNullColumns) {
    exec(std::string("USE `") + db + "`");
    exec("SET SESSION sql_mode = ''");
    // nt: a NOT NULL date or time column without a default is nullable in the
    // copy (as one whose default is the zero date), so it reports instead.
    exec("CREATE TABLE nn (id INT PRIMARY KEY, t TIME NOT NULL DEFAULT '00:00:00', d DATE NOT NULL DEFAULT"
         " '2000-01-01', z DATE NOT NULL DEFAULT '0000-00-00', s VARCHAR(5) NOT NULL, nt TIME NOT NULL)");
    exec("INSERT INTO nn SELECT seq, '10:00:00', '2021-01-01', '0000-00-00', 'ok', '30:00:00' FROM seq_1_to_600");
    exec("UPDATE nn SET t = '24:00:01' WHERE id = 5");
    exec("UPDATE nn SET d = '2021-02-00' WHERE id = 300");
    exec("UPDATE nn SET d = '0000-00-00' WHERE id = 301");
    exec("UPDATE nn SET s = CONCAT('a', CHAR(0)) WHERE id = 599");
    exec("SET SESSION sql_mode = DEFAULT");
    auto d = open();
    auto rs = d->get_table(L"nn", 1);
    EXPECT_FALSE(udb_not_null_in_copy(rs->schema().get_field(L"z"), false));
    EXPECT_FALSE(udb_not_null_in_copy(rs->schema().get_field(L"nt"), false));
    EXPECT_TRUE(udb_not_null_in_copy(rs->schema().get_field(L"d"), false));
    std::size_t left_empty = 0;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> refused;
        int n = 0;
        for (rs->reset(); !rs->is_eof(); rs->next()) {
            const udb_record& r = *rs->get_item();
            ++n;
            if (r.refused()) refused.push_back(n);
            left_empty += r.left_empty().size();
            EXPECT_TRUE(r[3].is_empty()) << n;  // the zero date: no date
        }
        EXPECT_EQ(n, 600);
        EXPECT_EQ(refused, (std::vector<int>{5, 300, 301, 599})) << pass;
    }
    // Only the cells of the column that is nullable in the copy are noted
    // (two passes), and not in the four refused rows, whose refusal says it all.
    EXPECT_EQ(left_empty, 2u * (600u - 4u));
}

// A table's COUNT(*) goes to a second connection so that its rows can stream
// meanwhile; the count that comes back is the table's, for every size.
TEST_F(SqlRecordsetTest, TableCountIsTakenAsideWhileTheRowsStream) {
    for (int n : {0, 10, 3000}) {
        const std::string t = "aside_" + std::to_string(n);
        exec("CREATE TABLE `" + db + "`." + t + " (id INT PRIMARY KEY) ENGINE=InnoDB");
        if (n > 0) exec("INSERT INTO `" + db + "`." + t + " SELECT seq FROM seq_1_to_" + std::to_string(n));
    }
    auto d = open();
    trace_capture trace(2);
    for (int n : {3000, 0, 10}) {
        auto rs = d->get_table(tk_utf8_to_unicode("aside_" + std::to_string(n)), 1);
        EXPECT_EQ(column_texts(*rs, 0), numbers(1, n)) << n;
        EXPECT_EQ(rs->rec_count(), n);
        EXPECT_TRUE(rs->rec_count_arrived());
    }
    EXPECT_EQ(trace.text().find("sql_recordset::get_rec_count"), std::string::npos) << trace.text();
    // A query is still counted on its own connection.
    auto q = d->get_query(L"q", L"SELECT id FROM aside_10 WHERE id > 3", 1);
    EXPECT_EQ(q->rec_count(), 7);
}

// A table left before its count came back: the server stops counting, and
// the next table is counted as before.
TEST_F(SqlRecordsetTest, CountOfAnAbandonedTableDoesNotOutliveIt) {
    exec("CREATE TABLE `" + db + "`.big (id INT PRIMARY KEY, pad CHAR(200)) ENGINE=InnoDB");
    exec("INSERT INTO `" + db + "`.big SELECT seq, 'p' FROM seq_1_to_200000");
    exec("CREATE TABLE `" + db + "`.small (id INT PRIMARY KEY) ENGINE=InnoDB");
    exec("INSERT INTO `" + db + "`.small SELECT seq FROM seq_1_to_5");
    auto d = open();
    auto rs = d->get_table(L"big", 1);
    rs->abandon();
    rs.reset();
    const std::string counting =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT COUNT(*) FROM `" + db +
        "`.`big`%'";
    for (int i = 0; i < 100 && value(counting) != "0"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(value(counting), "0");
    auto small = d->get_table(L"small", 1);
    EXPECT_EQ(small->rec_count(), 5);
    EXPECT_EQ(column_texts(*small, 0), numbers(1, 5));
}

// An account allowed one connection: the count is taken on it, before the rows.
TEST_F(SqlRecordsetTest, AccountWithOneConnectionCountsOnIt) {
    exec("CREATE TABLE `" + db + "`.t (id INT PRIMARY KEY) ENGINE=InnoDB");
    exec("INSERT INTO `" + db + "`.t SELECT seq FROM seq_1_to_300");
    const std::string user = "vek_one_" + std::to_string(getpid());
    for (const char* host : {"%", "localhost"}) {
        const std::string account = "'" + user + "'@'" + host + "'";
        exec("CREATE USER " + account + " IDENTIFIED BY 'one' WITH MAX_USER_CONNECTIONS 1");
        exec("GRANT ALL PRIVILEGES ON `" + db + "`.* TO " + account);
    }
    struct reconnect {
        sql_engine& engine;
        ~reconnect() { sql_test_connect(engine); }
    } restore{*engine};
    const server_address s = mysql_test_server();
    engine->connect(s.host, user, "one", static_cast<unsigned>(s.port));
    {
        trace_capture trace(2);
        auto d = open();
        auto rs = d->get_table(L"t", 1);
        EXPECT_EQ(rs->rec_count(), 300);
        EXPECT_EQ(column_texts(*rs, 0), numbers(1, 300));
        EXPECT_NE(trace.text().find("sql_recordset::get_rec_count"), std::string::npos);
    }
    sql_test_connect(*engine);
    for (const char* host : {"%", "localhost"}) exec("DROP USER '" + user + "'@'" + host + "'");
}

}  // namespace
