// The MySQL destination's database and table operations, through the model's
// interfaces, checked through a second connection.
#include <gtest/gtest.h>

#include <set>

#include "sql/sql_exc.h"
#include "support/sql_fixture.h"
#include "tk/tk_utils.h"
#include "udb/udb_engi.h"

namespace {

using SqlWriterTest = sql_server_test;

std::string literal(const std::string& s) { return "'" + s + "'"; }

TEST_F(SqlWriterTest, DatabasesAreCreatedAndDroppedUnderTheirExactNames) {
    udb_engine& e = *engine;
    // The blank, the backquote and the backquote-plus-clause each alter or end the identifier if
    // pasted in unquoted; the third would turn the database into latin1 through its CHARACTER SET
    // text, which the check below would catch.
    const std::vector<std::string> names = {db + "_with blank", db + "_q`uote", db + "_c` CHARACTER SET latin1 #"};
    for (const std::string& name : names) {
        const std::wstring wname = tk_utf8_to_unicode(name);
        // create_db hands back an object for the new database, which must start with no tables and
        // report the name exactly as given.
        auto created = e.create_db(wname);
        ASSERT_TRUE(created);
        EXPECT_EQ(created->name(), wname);
        EXPECT_TRUE(created->table_names().empty());
        // The name is the whole text: no clause of it reached the statement.
        EXPECT_EQ(value("SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = " +
                        literal(name)),
                  "utf8mb4")
            << name;
        // A second create of the same name must be refused by the server with its error number for
        // that case; if it returns normally the failure is recorded and the loop goes on with the
        // next name.
        try {
            e.create_db(wname);
            ADD_FAILURE() << "created twice: " << name;
        } catch (const sql_exception& ex) {
            EXPECT_EQ(ex.error_number(), 1007u);
        }
    }
    // In SQL the pattern reads db followed by an escaped underscore, so only schemas named db plus
    // "_" and more are counted (for db "t1", "t1_q`uote" counts, "t1x" does not); the three names
    // here are all that should match.
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE " + literal(db + "\\_%")),
              "3");
    // db_delete takes the same text the database was created under; after it none of the three may
    // remain.
    for (const std::string& name : names) e.db_delete(tk_utf8_to_unicode(name));
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE " + literal(db + "\\_%")),
              "0");
    // The first name is already gone, so this drop must fail, with the server's error number for a
    // missing database and with the DROP DATABASE statement quoted in the message.
    try {
        e.db_delete(tk_utf8_to_unicode(names[0]));
        FAIL() << "dropped a missing database";
    } catch (const sql_exception& ex) {
        EXPECT_EQ(ex.error_number(), 1008u);
        EXPECT_NE(ex.message().find("DROP DATABASE"), std::string::npos) << ex.message();
    }
}

// Runs the same drop, once succeeding and once failing, under both settings of the session's
// foreign-key checks, and reads the setting back through a second handle after each.
TEST_F(SqlWriterTest, DroppingADatabaseKeepsTheSessionsForeignKeyChecks) {
    auto d = open();
    const auto checks = [&] {
        return (*d->query_tmp("SELECT @@SESSION.foreign_key_checks")->get_item())[0].to_string();
    };
    // Both values are needed: under "1" a drop that turns checks off and never turns them back
    // shows "0", and under "0" a drop that always restores "1" shows "1".
    for (const char* setting : {"1", "0"}) {
        engine->execute(std::string("SET FOREIGN_KEY_CHECKS = ") + setting);
        engine->execute("CREATE DATABASE `" + db + "_gone`");
        engine->db_delete(tk_utf8_to_unicode(db + "_gone"));
        EXPECT_EQ(checks(), setting);
        // The database was just dropped, so this call throws; the check after it proves the
        // setting is restored on the failing path too.
        EXPECT_THROW(engine->db_delete(tk_utf8_to_unicode(db + "_gone")), sql_exception);
        EXPECT_EQ(checks(), setting);
    }
}

// The third field is a size; the fourth selects a variant: for VT_DATE 0 to 3 give datetime(6),
// datetime(6), date and time(6), and for VT_DECIMAL it packs precision above scale, so (65 << 8) |
// 30 yields decimal(65,30) while 0 falls back to double.
TEST_F(SqlWriterTest, CreateTableGivesEveryTypeCodeItsColumn) {
    const std::vector<schema_column> cols = {
        {L"c2", VT_I2},
        {L"c3", VT_I4},
        {L"c4", VT_R4},
        {L"c5", VT_R8},
        {L"c6", VT_CY},
        {L"c7_0", VT_DATE, 0, 0},
        {L"c7_1", VT_DATE, 0, 1},
        {L"c7_2", VT_DATE, 0, 2},
        {L"c7_3", VT_DATE, 0, 3},
        {L"c8_40", VT_BSTR, 40},
        {L"c8_255", VT_BSTR, 255},
        {L"c8_256", VT_BSTR, 256},
        {L"c8_20000", VT_BSTR, 20000},
        {L"c8_5000000", VT_BSTR, 5000000},
        {L"c8_0", VT_BSTR, 0},
        {L"c11", VT_BOOL},
        {L"c14", VT_DECIMAL, 0, (65 << 8) | 30},
        {L"c14_0", VT_DECIMAL, 0, 0},
        {L"c16", VT_I1},
        {L"c17", VT_UI1},
        {L"c18", VT_UI2},
        {L"c19", VT_UI4},
        {L"c20", VT_I8, 0, 1},
        {L"c21", VT_UI8, 0, 2},
        {L"c22", VT_INT},
        {L"c23", VT_UINT},
        {L"c65_255", VT_BLOB, 255},
        {L"c65_256", VT_BLOB, 256},
        {L"c65_70000", VT_BLOB, 70000},
        {L"c65_0", VT_BLOB, 0},
    };
    // Listed in the same order as cols, so index i of one matches index i of the other. Sizes
    // select the string or binary kind: 255 still gives varchar(255) and 256 gives text, 20000
    // gives mediumtext, 5000000 and 0 give longtext; for VT_BLOB 255, 256, 70000 and 0 give
    // tinyblob, blob, mediumblob and longblob.
    const std::vector<std::string> types = {"smallint(6)",
                                            "int(11)",
                                            "float",
                                            "double",
                                            "decimal(19,4)",
                                            "datetime(6)",
                                            "datetime(6)",
                                            "date",
                                            "time(6)",
                                            "varchar(40)",
                                            "varchar(255)",
                                            "text",
                                            "mediumtext",
                                            "longtext",
                                            "longtext",
                                            "bit(1)",
                                            "decimal(65,30)",
                                            "double",
                                            "tinyint(4)",
                                            "tinyint(3) unsigned",
                                            "smallint(5) unsigned",
                                            "int(10) unsigned",
                                            "bigint(20)",
                                            "bigint(20) unsigned",
                                            "int(11)",
                                            "int(10) unsigned",
                                            "tinyblob",
                                            "blob",
                                            "mediumblob",
                                            "longblob"};
    const auto schema = make_schema(cols);
    auto d = open();
    udb_database& dest = *d;
    // create_table opens the new table for writing, so the recordset is empty and already at its
    // end.
    auto rs = dest.create_table(L"all types", *schema, udb_indexes());
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->table_name(), L"all types");
    EXPECT_EQ(rs->schema().size(), cols.size());
    EXPECT_EQ(rs->rec_count(), 0);
    EXPECT_TRUE(rs->is_eof());
    EXPECT_TRUE(dest.is_table_exist(L"all types"));

    // Read through the second connection in ORDINAL_POSITION order, so row i lines up with cols[i]
    // and types[i].
    const auto got = rows("SELECT COLUMN_NAME, COLUMN_TYPE, CHARACTER_SET_NAME FROM information_schema.COLUMNS "
                          "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'all types' ORDER BY ORDINAL_POSITION");
    ASSERT_EQ(got.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(*got[i][0], tk_to_utf8(cols[i].name));
        EXPECT_EQ(*got[i][1], mysql_shown_type(types[i])) << *got[i][0];
        // Only string columns carry a character set; for other columns the server returns NULL,
        // which value_or would turn into "" and fail.
        if (cols[i].type == VT_BSTR) {
            EXPECT_EQ(got[i][2].value_or(""), "utf8mb4") << *got[i][0];
        }
    }
    EXPECT_EQ(value("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'all types'"),
              "InnoDB");
}

TEST_F(SqlWriterTest, KeysDefaultsAndGeneratedNames) {
    // After size and variant come two flags, the first making the column NOT NULL and the second
    // auto_increment (as the expected rows below show), then the default's text.
    const auto schema = make_schema({
        {L"id", VT_I4, 11, 0, true, true},
        {L"code", VT_BSTR, 20, 0, true, false, ole_variant(L"it's")},
        {L"a", VT_I4, 11, 0, false, false, ole_variant(L"5")},
        {L"b", VT_DATE, 0, 1, false, false, ole_variant(L"2001-02-03 04:05:06")},
        {L"a.b", VT_I4},
        {L"A", VT_I4},  // the twin of a in another case
        {L"bad default", VT_R8, 0, 0, false, false, ole_variant(L"1, evil INT")},
        {L"made", VT_DATE, 0, 1, true},
        {L"day", VT_DATE, 0, 2},
        {L"empty", VT_BSTR, 10, 0, true, false, ole_variant(L"")},  // '' is a default, NULL none
        {L"none", VT_BSTR, 10, 0, true, false, ole_variant()},
    });
    // Defaults of the insert's time: a date-and-time column gets one.
    for (std::size_t i : {7u, 8u}) (*schema)[i]->b_default_now = true;
    // The "pair" index lists b before a, and that order must survive into SEQ_IN_INDEX.
    udb_indexes indexes;
    indexes.add(udb_index(L"PRIMARY", true, true, {L"id"}));
    indexes.add(udb_index(L"code", true, false, {L"code"}));
    indexes.add(udb_index(L"pair", false, false, {L"b", L"a"}));
    auto d = open();
    udb_database& dest = *d;
    auto rs = dest.create_table(L"keys", *schema, indexes);
    const auto got = rows("SELECT COLUMN_NAME, IS_NULLABLE, COLUMN_DEFAULT, EXTRA FROM information_schema.COLUMNS "
                          "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'keys' ORDER BY ORDINAL_POSITION");
    // Written in MariaDB's form, with literals quoted and a missing default shown as the text
    // NULL. "A" clashes with "a" once names compare without case, so it comes back renamed. "bad
    // default" is no number for a double column, so it ends with no default. "day" is a bare date,
    // so its now-flag gives nothing. "none" is NOT NULL with no default, so it shows none at all.
    std::vector<std::vector<std::optional<std::string>>> expected = {
        {"id", "NO", std::nullopt, "auto_increment"},
        {"code", "NO", "'it''s'", ""},
        {"a", "YES", "5", ""},
        {"b", "YES", "'2001-02-03 04:05:06.000000'", ""},
        {"a.b", "YES", "NULL", ""},
        {"A00000", "YES", "NULL", ""},
        {"bad default", "YES", "NULL", ""},  // no column slipped in through a default
        {"made", "NO", "current_timestamp(6)", ""},
        {"day", "YES", "NULL", ""},
        {"empty", "NO", "''", ""},
        {"none", "NO", std::nullopt, ""},
    };
    // MySQL shows a literal default bare, no default as NULL, and a default
    // of a function in capitals, marked as such.
    if (!mysql_test_server_is_mariadb())
        for (auto& column : expected) {
            // Converts one expected default in place to the MySQL form.
            std::optional<std::string>& shown = column[2];
            if (shown == "NULL") {
                shown.reset();
            } else if (shown && shown->size() >= 2 && shown->front() == '\'') {
                // Strips the outer quotes and undoes doubled quotes: for 'it''s' the loop copies
                // i, t and the first quote, skips the second, copies s and stops before the
                // closing quote, giving it's.
                std::string bare;
                for (std::size_t i = 1; i + 1 < shown->size(); ++i)
                    if (bare += (*shown)[i]; (*shown)[i] == '\'') ++i;
                shown = bare;
            } else if (shown == "current_timestamp(6)") {
                shown = "CURRENT_TIMESTAMP(6)";
                column[3] = "DEFAULT_GENERATED";
            }
        }
    EXPECT_EQ(got, expected);
    // Sorted by index name, then by position within each index, so the two rows of "pair" come out
    // b first, then a.
    EXPECT_EQ(rows("SELECT INDEX_NAME, NON_UNIQUE, COLUMN_NAME FROM information_schema.STATISTICS WHERE "
                   "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'keys' ORDER BY INDEX_NAME, SEQ_IN_INDEX"),
              (std::vector<std::vector<std::optional<std::string>>>{
                  {"code", "0", "code"}, {"pair", "1", "b"}, {"pair", "1", "a"}, {"PRIMARY", "0", "id"}}));
    // The rename of A is recorded in the database's name map under the table "keys", so later
    // writes of that column can find A00000.
    EXPECT_EQ(dest.names_map().get_fn_mapped_name(L"keys", L"A", true), L"A00000");
    // The table opened for writing carries what the server made.
    EXPECT_EQ(rs->schema().size(), 11u);
    // Position 5 is the column handed in as "A"; the recordset carries the server's name for it,
    // not the one asked for.
    EXPECT_EQ(rs->schema()[5]->name.str(), L"A00000");
    // key_index_pos is an index into indexes(), and it must point at the primary key.
    ASSERT_GE(rs->key_index_pos(), 0);
    EXPECT_TRUE(rs->indexes()[static_cast<std::size_t>(rs->key_index_pos())].b_primary);
}

TEST_F(SqlWriterTest, ColumnsMySqlCannotHoldAreTheTablesErrorAndNothingIsCreated) {
    // The packed precision is 70 with scale 2, which MySQL decimals cannot hold, so the table must
    // be refused before any statement goes out.
    const auto schema = make_schema({{L"id", VT_I4}, {L"price", VT_DECIMAL, 0, (70 << 8) | 2}});
    auto d = open();
    udb_database& dest = *d;
    // The order of the handlers matters: an sql_exception would mean the server saw a statement,
    // and a tk_mail_assertion is the wrong kind of error; only another tk_exception of level 0
    // naming the column passes.
    try {
        dest.create_table(L"wide", *schema, udb_indexes());
        FAIL();
    } catch (const sql_exception&) {
        FAIL() << "a statement that had to fail was sent";
    } catch (const tk_mail_assertion&) {
        FAIL();
    } catch (const tk_exception& e) {
        EXPECT_EQ(e.level(), 0);
        EXPECT_NE(e.message().find("price"), std::string::npos) << e.message();
    }
    // Nothing at all may be created, not even a table without the refused column.
    EXPECT_FALSE(dest.is_table_exist(L"wide"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"), "0");
}

TEST_F(SqlWriterTest, TableNamesCompareAsTheServerComparesThem) {
    const auto schema = make_schema({{L"id", VT_I4}});
    auto d = open();
    udb_database& dest = *d;
    // The rest depends on this server comparing table names with case, so "T" and "t" are two
    // tables.
    ASSERT_TRUE(dest.case_sensitive());
    dest.create_table(L"T", *schema, udb_indexes());
    dest.create_table(L"t", *schema, udb_indexes());  // another table on this server
    EXPECT_TRUE(dest.is_table_exist(L"T"));
    EXPECT_TRUE(dest.is_table_exist(L"t"));
    // delete_tab reports success with true, and it must remove only the table of exactly that
    // case.
    EXPECT_TRUE(dest.delete_tab(L"t"));
    EXPECT_TRUE(dest.is_table_exist(L"T"));
    EXPECT_FALSE(dest.is_table_exist(L"t"));
    EXPECT_EQ(rows("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"),
              (std::vector<std::vector<std::optional<std::string>>>{{"T"}}));
    // Deleting a missing table, creating one that exists, and either action on a database opened
    // with mode argument 1 all throw tk_mail_assertion instead of reaching the server.
    EXPECT_THROW(dest.delete_tab(L"t"), tk_mail_assertion);
    EXPECT_THROW(dest.create_table(L"T", *schema, udb_indexes()), tk_mail_assertion);
    EXPECT_THROW(open(1)->create_table(L"x", *schema, udb_indexes()), tk_mail_assertion);
    EXPECT_THROW(open(1)->delete_tab(L"T"), tk_mail_assertion);
}

TEST_F(SqlWriterTest, AppendModeHandsBackAnExistingTable) {
    exec("CREATE TABLE `" + db + "`.`old` (id INT PRIMARY KEY, name VARCHAR(10))");
    exec("INSERT INTO `" + db + "`.`old` VALUES (1, 'a'), (2, 'b')");
    const auto schema = make_schema({{L"other", VT_R8}});
    // In append mode an existing table is handed back as it stands: the schema passed in, one
    // double column named "other", is ignored and nothing is altered.
    auto d = open(udb_database::append_mode);
    udb_database& dest = *d;
    auto rs = dest.create_table(L"old", *schema, udb_indexes());
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->schema().size(), 2u);
    EXPECT_EQ(rs->schema()[1]->name.str(), L"name");
    // The count comes from the two rows already stored, yet no row is read.
    EXPECT_EQ(rs->rec_count(), 2);
    EXPECT_TRUE(rs->is_eof());  // opened for writing: no rows are read
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'old'"),
              "2");
    // A name that does not exist yet is still created in append mode.
    dest.create_table(L"new", *schema, udb_indexes());
    EXPECT_TRUE(dest.is_table_exist(L"new"));
}

TEST_F(SqlWriterTest, QueryAppendSendsTheWholeStatementAndNamesItWhenRefused) {
    exec("CREATE TABLE `" + db + "`.t (s VARBINARY(10))");
    auto d = open();
    // The length 28 keeps the zero byte inside the text; built from the bare char pointer the
    // string would end before it, and HEX would show no zero byte between the two letters.
    d->query_append(std::string("INSERT INTO t VALUES ('a\0b')", 28));
    EXPECT_EQ(value("SELECT HEX(s) FROM t"), "610062");
    try {
        // Inserting into a table that is not there makes the server refuse the statement, which
        // the exception must keep whole and also append to its message.
        d->query_append("INSERT INTO missing VALUES (1)");
        FAIL();
    } catch (const sql_exception& e) {
        EXPECT_EQ(e.error_number(), 1146u);
        EXPECT_EQ(e.statement(), "INSERT INTO missing VALUES (1)");
        EXPECT_NE(e.message().find("Statement: INSERT INTO missing VALUES (1)"), std::string::npos);
    }
}

TEST_F(SqlWriterTest, ViewsAreCreatedOneByOneAndQuotedTextStaysAsItIs) {
    exec("CREATE TABLE `" + db + "`.t (a INT, b VARCHAR(10))");
    exec("INSERT INTO `" + db + "`.t VALUES (1, '[x]'), (2, 'y')");
    // Brackets around names are rewritten, but the bracketed text inside quotes must stay as
    // written; the views go out in list order, so w_uses_dot comes after the view it names.
    udb_queries views = {
        {L"v_ok", L"select  a, b from [t] where b = '[x]'"},
        {L"v.dot", L"SELECT a FROM t"},                         // not a table name: gets a safe one
        {L"v_fail", L"select nope from t"},                     // refused: reported, the next goes on
        {L"v_show", L"show tables"},                            // not a SELECT: skipped
        {L"w_uses_dot", L"select a from [v.dot] where a > 1"},  // names the renamed view
    };
    auto d = open();
    udb_database& dest = *d;
    // The report collector is in place before create_views, so it catches what the calls report.
    sql_reports reports(*engine);
    dest.create_views(views);
    EXPECT_EQ(rows("SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1"),
              (std::vector<std::vector<std::optional<std::string>>>{{"v_dot"}, {"v_ok"}, {"w_uses_dot"}}));
    // The row found with b = '[x]' proves the quoted text reached the server unchanged.
    EXPECT_EQ(rows("SELECT a, b FROM v_ok"), (std::vector<std::vector<std::optional<std::string>>>{{"1", "[x]"}}));
    EXPECT_EQ(value("SELECT a FROM w_uses_dot"), "2");
    // Only v_fail is reported; the SHOW statement is skipped without a report.
    ASSERT_EQ(reports.entries.size(), 1u);
    EXPECT_EQ(reports.entries[0].context, L"View 'v_fail'");
    EXPECT_EQ(reports.entries[0].level, 0);
    // rfind at position 0 returning 0 tests that the message starts with this text.
    EXPECT_EQ(reports.entries[0].message.rfind("Can't create view. Contact to ", 0), 0u);
    EXPECT_NE(reports.entries[0].message.find("nope"), std::string::npos) << reports.entries[0].message;
}

TEST_F(SqlWriterTest, ForeignKeysAreCreatedOneByOneAndTheSessionKeepsItsChecks) {
    // Oracle MySQL (8.4 on) refuses a foreign key to columns no unique key
    // holds: p3's are unique there from the start.
    const char* const p3 = mysql_test_server_is_mariadb() ? "CREATE TABLE `%`.p3 (a INT, b INT)"
                                                          : "CREATE TABLE `%`.p3 (a INT, b INT, UNIQUE KEY ab (a, b))";
    for (const char* t :
         {"CREATE TABLE `%`.parent (id INT PRIMARY KEY)", "CREATE TABLE `%`.child (id INT, pid INT)",
          "CREATE TABLE `%`.child2 (pid INT)", p3, "CREATE TABLE `%`.c3 (a INT, b INT, INDEX ab (a, b))"}) {
        std::string s = t;
        // Each template has one '%', replaced by the test database's name.
        s.replace(s.find('%'), 1, db);
        exec(s);
    }
    // The fields give the name, the child table, the parent table, the child's columns, the
    // parent's columns and the rule; fk_ab names c3's columns in capitals, so they must be matched
    // against a and b without case.
    const udb_relationships rels = {
        {L"fk_ok", L"", L"child", L"parent", {L"pid"}, {L"id"}, L"CASCADE"},
        {L"fk_missing", L"", L"child", L"missing", {L"pid"}, {L"id"}, L""},
        {L"", L"", L"child2", L"parent", {L"pid"}, {L"id"}, L""},  // the server names it
        {L"fk_ab", L"", L"c3", L"p3", {L"A", L"B"}, {L"a", L"b"}, L""},
    };
    // The session's checks are set to 1 first, and the last check proves create_relationships
    // leaves them at 1.
    engine->execute("SET FOREIGN_KEY_CHECKS = 1");
    auto d = open();
    udb_database& dest = *d;
    sql_reports reports(*engine);
    dest.create_relationships(rels);
    // The LIKE yields 1 or 0, so the key left unnamed must have got a name from the server that
    // does not start with fk.
    EXPECT_EQ(rows("SELECT TABLE_NAME, REFERENCED_TABLE_NAME, CONSTRAINT_NAME LIKE 'fk%' FROM "
                   "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() ORDER BY 1"),
              (std::vector<std::vector<std::optional<std::string>>>{
                  {"c3", "p3", "1"}, {"child", "parent", "1"}, {"child2", "parent", "0"}}));
    // Only the key to the missing table is reported; the others are created even though it failed
    // before them.
    ASSERT_EQ(reports.entries.size(), 1u);
    EXPECT_EQ(reports.entries[0].context, L"Foreign key 'fk_missing'");
    EXPECT_EQ(reports.entries[0].message.rfind("Can't create foreign key. Contact to ", 0), 0u);
    EXPECT_NE(reports.entries[0].message.find("Table 'missing' not exists"), std::string::npos);
    // c3 had an index on (a, b): none added; p3 had none (on MariaDB): one added.
    EXPECT_EQ(value("SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE "
                    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'c3'"),
              "1");
    EXPECT_EQ(value("SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE "
                    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'p3'"),
              "1");
    EXPECT_EQ((*d->query_tmp("SELECT @@SESSION.foreign_key_checks")->get_item())[0].to_string(), "1");

    // In append mode nothing at all is sent.
    exec("CREATE TABLE `" + db + "`.child4 (pid INT)");
    // The same kind of key that succeeded above is sent to a database opened for appending, and no
    // constraint may appear on child4.
    auto appending = open(udb_database::append_mode);
    appending->create_relationships({{L"fk4", L"", L"child4", L"parent", {L"pid"}, {L"id"}, L""}});
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                    "DATABASE() AND TABLE_NAME = 'child4'"),
              "0");
}

TEST_F(SqlWriterTest, ForeignKeyNamesTakenInTheDatabaseGetNamesOfTheirOwn) {
    // Foreign-key names are one namespace per database here; a source may
    // repeat one name on several tables.
    for (const char* t :
         {"CREATE TABLE `%`.parent (id INT PRIMARY KEY)",
          "CREATE TABLE `%`.c1 (pid INT, CONSTRAINT fk_p FOREIGN KEY (pid) REFERENCES parent (id))",
          "CREATE TABLE `%`.c2 (pid INT)", "CREATE TABLE `%`.c3 (pid INT)", "CREATE TABLE `%`.c4 (pid INT)"}) {
        std::string s = t;
        s.replace(s.find('%'), 1, db);
        exec(s);
    }
    auto d = open();
    udb_database& dest = *d;
    sql_reports reports(*engine);
    dest.create_relationships({{L"fk_p", L"", L"c2", L"parent", {L"pid"}, {L"id"}, L""},
                               {L"FK_P", L"", L"c3", L"parent", {L"pid"}, {L"id"}, L""},
                               {L"fk_p", L"", L"c4", L"parent", {L"pid"}, {L"id"}, L""}});
    // Any report at all fails the test, so every key must be created under some name.
    for (const auto& r : reports.entries) ADD_FAILURE() << r.message;
    const auto keys = rows("SELECT TABLE_NAME, CONSTRAINT_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS "
                           "WHERE CONSTRAINT_SCHEMA = DATABASE() ORDER BY TABLE_NAME");
    ASSERT_EQ(keys.size(), 4u);
    std::set<std::string> names;
    for (const auto& k : keys) {
        // Each name keeps the first four characters of the name asked for, in its case.
        EXPECT_EQ(k[1]->substr(0, 4), k[0] == "c3" ? "FK_P" : "fk_p") << *k[0];
        names.insert(*k[1]);
    }
    // The set holds exact strings, so four entries means no two tables share a name.
    EXPECT_EQ(names.size(), 4u);
    // Ordered by table name, row 0 is c1.
    EXPECT_EQ(*keys[0][1], "fk_p");  // the one that was there keeps its name
}

}  // namespace
