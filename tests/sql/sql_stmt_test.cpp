// The binary reader against the text reader: the same statement over a table
// of every MySQL type, read both ways with the same column plans, must give
// the same values, the same refused rows and the same reports, cell by cell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sql/sql_exc.h"
#include "sql/sql_stmt.h"
#include "support/sql_fixture.h"
#include "tk/tk_utils.h"

namespace {

using SqlBinaryRowsTest = sql_server_test;
using query = sql_database::sql_limited_query;

// One protocol's result: every row in the order read, and one "record #N: ..." line for each cell
// a row left empty.
struct read_out {
    std::vector<sql_record> rows;
    std::vector<std::string> reports;
};

// Every row of the statement, read with one protocol; FLOAT columns (`*1e0`
// in the statement) read exactly and the NOT NULL ones marked, as a table's are.
read_out read_all(sql_database& d, const std::string& sql, query::protocol how, const std::vector<unsigned>& floats,
                  const std::vector<unsigned>& not_null) {
    // The inner block ends the query before `out` is returned, so it is gone before the caller
    // starts the other protocol's read on the same connection `d`.
    read_out out;
    {
        query q(d, sql, how);
        // Column 15 is `f` * 1e0, the one index in `floats`.
        for (unsigned i : floats) q.read_float_exact(i);
        for (unsigned i : not_null) q.set_not_null(i, true);
        query::window win;
        const std::wstring source = L"every_type";
        while (!q.at_end()) {
            // The last argument is the 1-based number of the next record. The first call passes 1;
            // after 5 stored rows it would pass 6. The call returns how many rows it placed in the
            // window.
            const std::size_t n = q.store_to(&win, source, static_cast<std::int64_t>(out.rows.size()) + 1);
            for (std::size_t i = 0; i < n; ++i) {
                // Each row is copied out, because the next `store_to` refills the same window.
                out.rows.push_back(*win[i]);
                // The number is taken after the push, so the cells of the first row are reported
                // as "record #1".
                for (const std::wstring& why : win[i]->left_empty())
                    out.reports.push_back("record #" + std::to_string(out.rows.size()) + ": " + tk_to_utf8(why));
            }
        }
    }
    return out;
}

// Gives the raw bytes of a double (8) or a float (4), so values that print alike, such as 0.0 and
// -0.0, still differ. Any other type gives an empty string, so only the other checks compare those
// cells.
std::string bits_of(const ole_variant& v) {
    std::string s;
    if (v.vartype() == VT_R8) s.assign(reinterpret_cast<const char*>(&v.get_var().r8), 8);
    if (v.vartype() == VT_R4) s.assign(reinterpret_cast<const char*>(&v.get_var().r4), 4);
    return s;
}

}  // namespace

// Five rows, each read by both protocols, are compared cell by cell. Row 1 holds the extremes, row
// 2 NULLs, row 3 zeros and empties, and rows 4 and 5 hold values that the checks at the end expect
// to be refused.
TEST_F(SqlBinaryRowsTest, GivesTheTextReadersValuesForEveryType) {
    exec(std::string("USE `") + db + "`");
    // Lets rows 4 and 5 store dates such as '2021-02-30' and '0000-00-00'. The mode goes back to
    // DEFAULT once all rows are in.
    exec("SET SESSION sql_mode = 'ALLOW_INVALID_DATES'");
    exec("CREATE TABLE every_type ("
         " id INT NOT NULL PRIMARY KEY,"
         " ti TINYINT, tu TINYINT UNSIGNED, si SMALLINT, su SMALLINT UNSIGNED, mi MEDIUMINT, mu MEDIUMINT UNSIGNED,"
         " i INT, iu INT UNSIGNED, bi BIGINT, bu BIGINT UNSIGNED,"
         " d10 DECIMAL(10,2), d65 DECIMAL(65,30), du DECIMAL(10,2) UNSIGNED, d0 DECIMAL(10,0),"
         " f FLOAT, h FLOAT(7,4), db DOUBLE, b1 BIT(1), b16 BIT(16), b64 BIT(64),"
         " dt DATE, dtm DATETIME, dt6 DATETIME(6), ts TIMESTAMP(3) NULL, tm TIME, tm6 TIME(6), yr YEAR,"
         " ch CHAR(5), vc VARCHAR(50), tx TEXT, lt LONGTEXT, js JSON, tb TEXT COLLATE utf8mb4_bin,"
         " en ENUM('a','b c'), st SET('x','y'), bn BINARY(4), vb VARBINARY(10), bl BLOB, lb LONGBLOB, g POINT,"
         " nn_d DATE NOT NULL, nn_t TIME NOT NULL, nn_s VARCHAR(10) NOT NULL"
         ") CHARACTER SET utf8mb4");
    // Valid values for the three NOT NULL columns `nn_d`, `nn_t` and `nn_s`, shared by rows 1 and
    // 3.
    const std::string common = "'2021-01-01', '10:00:00', 'ok'";
    exec(
        "INSERT INTO every_type VALUES (1, -128, 255, -32768, 65535, -8388608, 16777215,"
        " -2147483648, 4294967295, -9223372036854775808, 18446744073709551615,"
        " -99999999.99, -99999999999999999999999999999999999.999999999999999999999999999999, 99999999.99, 12345,"
        " 3.4028234663852886e38, 123.4567, -1.7976931348623157e308, b'1', b'1010010100001111',"
        " b'1111111111111111111111111111111111111111111111111111111111111111',"
        " '9999-12-31', '1000-01-01 00:00:00', '9999-12-31 23:59:59.999999', '2038-01-19 03:14:07.999', '23:59:59',"
        " '24:00:00.000000', 2155, 'abc', 'caf\xC3\xA9 \xF0\x9F\x98\x80', 'long text', REPEAT('\xC3\xA9t\xC3\xA9 ', 30000),"
        " '{\"k\": [1, 2]}', 'Bin\xC3\xA4r', 'b c', 'x,y', X'00FF0000', X'000102', X'0001FF00',"
        " REPEAT(X'00FF7F80', 50000), POINT(1.5, -2), " +
        common + ")");
    // Only the id and the NOT NULL columns are given, so every other column of row 2 is NULL.
    exec("INSERT INTO every_type (id, nn_d, nn_t, nn_s) VALUES (2, '2021-01-01', '10:00:00', '')");
    // Row 3 holds zeros, the smallest steps, -0e0, zero dates, empty strings and texts with a NUL
    // byte inside them.
    exec("INSERT INTO every_type VALUES (3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.01, 0.000000000000000000000000000001, 0, 0,"
         " -0e0, -0.0001, 4.9406564584124654e-324, b'0', b'0', b'0',"
         " '0000-00-00', '0000-00-00 00:00:00', '0001-01-01 00:00:00.000001', '1970-01-01 00:00:01', '838:59:59',"
         " '-00:00:01.5', 0, '', '', CONCAT('a', CHAR(0), 'b'), CONCAT(REPEAT('x', 20000), CHAR(0)), 'null', '', 'a',"
         " '', X'00000000', X'', X'', X'', NULL, " +
         common + ")");
    // Row 4 puts '2021-02-00' into the NOT NULL date `nn_d`, and the checks below expect both
    // readers to refuse the row.
    exec("INSERT INTO every_type VALUES (4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -0.00, 1, 1, -1,"
         " 0.1, 999.9999, 0.1, b'1', b'1', b'1',"
         " '2021-02-30', '2021-00-15 10:00:00', '2024-02-29 23:59:59.999999', NULL, '-838:59:59', '00:00:00.000001',"
         " 1901, 'x', 'tab\\there\\\\', '\\n\\r', 'z', '[]', 'x', 'a', 'x', X'01', X'01', X'01', X'01', POINT(0, 0),"
         " '2021-02-00', '25:00:00', CONCAT('n', CHAR(0)))");
    // Row 5 puts the zero date into the NOT NULL `nn_d`, and this row is expected to be refused as
    // well.
    exec("INSERT INTO every_type VALUES (5, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,"
         " 16777216, 1, 1e300, b'1', b'1', b'1',"
         " '0999-12-31', '2021-12-31 00:00:00', '1000-01-01 00:00:00.5', NULL, '100:00:00', '-00:00:00',"
         " 1970, 'y', 'y', 'y', 'y', 'null', 'y', 'a', 'y', X'02', X'02', X'02', X'02', NULL,"
         " '0000-00-00', '10:00:00', 'ok')");
    exec("SET SESSION sql_mode = DEFAULT");

    auto d = open();
    // The column indices used below follow this list: id is 0, f is 15, lt is 31, lb is 39, and
    // nn_d, nn_t and nn_s are 41 to 43. `f` * 1e0 turns the FLOAT into a double.
    const std::string sql = "SELECT `id`, `ti`, `tu`, `si`, `su`, `mi`, `mu`, `i`, `iu`, `bi`, `bu`, `d10`, `d65`, "
                            "`du`, `d0`, `f` * 1e0 AS `f`, `h`, `db`, `b1`, `b16`, `b64`, `dt`, `dtm`, `dt6`, `ts`, "
                            "`tm`, `tm6`, `yr`, `ch`, `vc`, `tx`, `lt`, `js`, `tb`, `en`, `st`, `bn`, `vb`, `bl`, "
                            "`lb`, `g`, `nn_d`, `nn_t`, `nn_s` FROM every_type ORDER BY id";
    // The NOT NULL columns are id (0) and the three `nn_` columns (41, 42, 43).
    const std::vector<unsigned> floats = {15}, not_null = {0, 41, 42, 43};
    const read_out text = read_all(*d, sql, query::protocol::text, floats, not_null);
    const read_out binary = read_all(*d, sql, query::protocol::binary, floats, not_null);

    ASSERT_EQ(text.rows.size(), 5u);
    ASSERT_EQ(binary.rows.size(), 5u);
    for (std::size_t r = 0; r < 5; ++r) {
        const sql_record& a = text.rows[r];
        const sql_record& b = binary.rows[r];
        ASSERT_EQ(a.size(), b.size());
        // The refusal text must match even when it is empty.
        EXPECT_EQ(tk_to_utf8(a.refusal()), tk_to_utf8(b.refusal())) << "row " << r + 1;
        for (std::size_t c = 0; c < a.size(); ++c) {
            const std::string at = "row " + std::to_string(r + 1) + ", column " + tk_to_utf8(a[c].name.str());
            EXPECT_EQ(a[c].name.str(), b[c].name.str()) << at;
            EXPECT_EQ(a[c].vartype(), b[c].vartype()) << at;
            EXPECT_EQ(a[c].to_wstring(), b[c].to_wstring()) << at;
            // This catches float results that print the same but differ in their bits.
            EXPECT_EQ(bits_of(a[c]), bits_of(b[c])) << at;
            EXPECT_EQ(a[c].holds_utf8(), b[c].holds_utf8()) << at;
            // The size is compared only for text and byte arrays.
            if (a[c].vartype() == VT_BSTR || a[c].vartype() == VT_ARRAY_UI1) {
                EXPECT_EQ(a[c].size, b[c].size) << at;
            }
            if (a[c].vartype() == VT_DATE) {
                // DATE cells must also give the same broken-down time.
                EXPECT_TRUE(a[c].get_time() == b[c].get_time()) << at;
            }
        }
    }
    EXPECT_EQ(text.reports, binary.reports);
    // The rows that say something: refused in NOT NULL columns, reported elsewhere.
    EXPECT_TRUE(binary.rows[0].refusal().empty());
    EXPECT_TRUE(binary.rows[2].refusal().empty());
    EXPECT_FALSE(binary.rows[3].refusal().empty());
    EXPECT_FALSE(binary.rows[4].refusal().empty());
    // Cells left empty are noted in the rows that are not refused only.
    EXPECT_EQ(binary.reports.size(), 4u);
    // REPEAT('été ', 30000) is 4 characters × 30000 = 120000 characters.
    EXPECT_EQ(binary.rows[0][31].to_wstring().size(), 4u * 30000u);    // lt: past the column buffer
    // REPEAT(X'00FF7F80', 50000) is 4 bytes × 50000 = 200000 bytes.
    EXPECT_EQ(binary.rows[0][39].get_safe_array_size(), 4u * 50000u);  // lb too
    // FLT_MAX read through `* 1e0` as a double prints its exact widened value.
    EXPECT_EQ(binary.rows[0][15].to_string(), "3.4028234663852886e+38");
}

TEST_F(SqlBinaryRowsTest, AStatementTheServerRefusesKeepsItsTextAndNumber) {
    exec("CREATE TABLE `" + db + "`.t (a INT)");
    auto d = open();
    try {
        query q(*d, "SELECT nope FROM t", query::protocol::binary);
        FAIL() << "prepared";
    } catch (const sql_exception& e) {
        // 1054 is MySQL's unknown-column error, with SQLSTATE 42S22.
        EXPECT_EQ(e.error_number(), 1054u) << e.what();
        EXPECT_EQ(e.sqlstate(), "42S22");
        EXPECT_NE(e.statement().find("nope"), std::string::npos);
    }
    // A statement that returns no result set is refused with the same exception.
    EXPECT_THROW(query(*d, "DO 1", query::protocol::binary), sql_exception);
    // The connection goes on.
    query q(*d, "SELECT a FROM t", query::protocol::binary);
    query::window win;
    // The table is empty, so the first call stores nothing and the query is already at its end.
    EXPECT_EQ(q.store_to(&win, L"t", 1), 0u);
    EXPECT_TRUE(q.at_end());
}
