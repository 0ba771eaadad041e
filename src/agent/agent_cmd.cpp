#include "agent/agent_cmd.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "agent/agent_fatal.h"
#include "agent/agent_tabf.h"
#include "agent/tk_cmdli.h"
#include "converter/cnv_tk.h"
#include "platform/pf_num.h"
#include "tk/tk_log.h"
#include "tk/tk_utils.h"

namespace {

enum option_id {
    opt_dest,
    opt_help,
    opt_logfile,
    opt_mode,
    opt_myport,
    opt_mysqlh,
    opt_mysqlu,
    opt_mysqlp,
    opt_pgport,
    opt_posgsh,
    opt_posgsu,
    opt_posgsp,
    opt_profile,
    opt_silent,
    opt_skip_idx,
    opt_src,
    opt_tab_def,
    opt_tab_file,
};

// The options that take no value. Given one ("--tab_def=0") such an option is
// refused, never read as the switch turned on.
bool is_switch(int id) { return id == opt_help || id == opt_silent || id == opt_skip_idx || id == opt_tab_def; }

bool given_a_value(int id, const char* rest) { return is_switch(id) && rest[0] == '='; }

constexpr const char* invalid_mode_text = "Invalid merge/overwrite mode";

// "0" to "4" exactly: no sign, no blank, no leading zero, nothing after.
std::optional<int> parse_mode(const char* text) {
    if (text[0] >= '0' && text[0] <= '4' && text[1] == '\0') return text[0] - '0';
    return std::nullopt;
}

const cmd_option options[] = {
    {opt_dest, "--dest="},
    {opt_help, "--help"},
    {opt_logfile, "--logfile="},
    {opt_mode, "--mode="},
    {opt_myport, "--myport="},
    {opt_mysqlh, "--mysqlh="},
    {opt_mysqlu, "--mysqlu="},
    {opt_mysqlp, "--mysqlp="},
    {opt_pgport, "--pgport="},
    {opt_posgsh, "--posgsh="},
    {opt_posgsu, "--posgsu="},
    {opt_posgsp, "--posgsp="},
    {opt_profile, "--profile="},
    {opt_silent, "--silent"},
    {opt_skip_idx, "--skip_idx"},
    {opt_src, "--src="},
    {opt_tab_def, "--tab_def"},
    {opt_tab_file, "--tab_file="},
    {0, ""},
};

// One argument as read: its option and its value, also as wide text.
struct given_option {
    int id;
    std::string value;
    std::wstring wide;
};

// Every argument is read and checked before any takes effect, so that a
// refused command line has changed nothing: no log file emptied or written,
// no profile or table list read, nothing connected.
struct read_arguments {
    std::vector<given_option> options;
    // An unknown argument, a switch given a value, or a value that is no text
    // (bytes that are not UTF-8): the usage text follows.
    bool refused = false;
    bool silent = false;
    bool bad_mode = false;
};

read_arguments read_all(int argc, char** argv) {
    read_arguments read;
    tk_cmdli args(argc, argv, options);
    for (; args.has_more(); args.next()) {
        given_option given{args.id(), args.value(), {}};
        if (given.id < 0 || given_a_value(given.id, args.value()) || !tk_a2w(given.value, given.wide)) {
            read.refused = true;
            continue;
        }
        if (given.id == opt_silent) read.silent = true;
        if (given.id == opt_mode && !parse_mode(given.value.c_str())) read.bad_mode = true;
        read.options.push_back(std::move(given));
    }
    return read;
}

// The files the options will read are known before any option takes
// effect: a log file named ahead of them, or by a profile, would empty them
// before they are read (or overwrite them after).
void note_input_files(const std::vector<given_option>& given, agent_target& target) {
    for (const given_option& option : given) {
        if (option.value.empty()) continue;
        if (option.id == opt_profile)
            target.add_input_file(option.value, profile_file_role);
        else if (option.id == opt_tab_file)
            target.add_input_file(option.value, table_list_file_role);
    }
}

// What the options do, one at a time and left to right. Most take effect at
// once; the connection settings and the table list are kept here and handed
// over when every option has been seen.
class option_effects {
public:
    explicit option_effects(agent_target& target) : m_target(target) {}

    void apply(const given_option& option);
    // The last table list read; it replaces the tables of every profile,
    // whichever order the two options came in.
    void select_tables();
    // Unless a profile was loaded (its settings stand), the connection
    // options; a PostgreSQL port must be one.
    void store_connection();

private:
    void load_profile(const std::wstring& path);

    agent_target& m_target;
    std::string m_my_host, m_my_user, m_my_port = "3306";
    // Absent unless --mysqlp= is given, the empty value too: without it the
    // MySQL option files supply the password, as for the mysql client.
    std::optional<std::string> m_my_password;
    // An empty PostgreSQL password is none: libpq then takes PGPASSWORD or ~/.pgpass.
    std::string m_pg_host, m_pg_user, m_pg_password, m_pg_port = "5432";
    bool m_profile_loaded = false;
    std::optional<std::vector<std::wstring>> m_tab_list;
};

void option_effects::apply(const given_option& option) {
    const std::string& value = option.value;
    switch (option.id) {
    case opt_dest:
        tk_trace_w(2, L"\tgot dest %s", option.wide.c_str());
        m_target.set_dest(option.wide);
        break;
    case opt_help: throw agent_fatal(agent_usage_text());
    case opt_logfile:
        tk_trace(1, "parse_cmd_line - got logfile %s", value.c_str());
        m_target.set_logfile(value);
        break;
    case opt_mode: {
        const std::optional<int> mode = parse_mode(value.c_str());
        if (!mode) throw agent_fatal(invalid_mode_text);
        tk_trace(2, "\tgot mode %d", *mode);
        m_target.set_mode(*mode);
        break;
    }
    case opt_myport: m_my_port = value; break;
    case opt_mysqlh: m_my_host = value; break;
    case opt_mysqlu: m_my_user = value; break;
    case opt_mysqlp: m_my_password = value; break;
    case opt_pgport: m_pg_port = value; break;
    case opt_posgsh: m_pg_host = value; break;
    case opt_posgsu: m_pg_user = value; break;
    case opt_posgsp: m_pg_password = value; break;
    case opt_profile: load_profile(option.wide); break;
    case opt_silent:
        tk_trace(1, "parse_cmd_line - silent mode is ON");
        m_target.set_silent(true);
        break;
    case opt_skip_idx:
        tk_trace(2, "\tskip converting indexes");
        m_target.set_skip_idx(true);
        break;
    case opt_src:
        tk_trace_w(2, L"\tparse_cmd_line - got src %s", option.wide.c_str());
        m_target.set_src(option.wide);
        break;
    case opt_tab_def:
        tk_trace(2, "\tconvert table definitions only");
        m_target.set_tab_def(true);
        break;
    case opt_tab_file:
        tk_trace(2, "\tparse_cmd_line - got tab_file %s", value.c_str());
        m_tab_list = process_tab_file(value);
        break;
    default:  // unknown arguments never get here
        break;
    }
}

void option_effects::load_profile(const std::wstring& path) {
    // A profile that is there but yields nothing must not be passed over:
    // the run would go on with the defaults (mode 0, every table) in place
    // of the settings the user named.
    tk_trace_w(1, L"parse_cmd_line - got profile %s", path.c_str());
    if (!m_target.load_profile(path)) throw agent_fatal(agent_profile_unloadable_text);
    m_profile_loaded = true;
}

void option_effects::select_tables() {
    if (m_tab_list) m_target.replace_selected_tables(*m_tab_list);
}

void option_effects::store_connection() {
    if (m_profile_loaded) return;
    // Empty leaves the port to the client library; any other text must name
    // a port, never fall back to the default server unnoticed.
    unsigned pg_port_number = 0;
    if (!m_pg_port.empty()) {
        const std::optional<unsigned> number = pf_port_number(m_pg_port);
        if (!number) throw agent_fatal("Invalid PostgreSQL port number");
        pg_port_number = *number;
    }
    m_target.store_pgs_settings(m_pg_host, m_pg_user, m_pg_password, pg_port_number);
    m_target.store_mysql_settings(m_my_host, m_my_user, m_my_password, m_my_port);
}

// Both databases must be named, by an option or by a profile.
void require_database_names(const agent_target& target) {
    if (target.src().empty()) throw agent_fatal("You should enter source MySQL database name");
    if (target.dest().empty()) throw agent_fatal("You should enter destination PostgreSQL database name");
}

}  // namespace

std::string agent_usage_text() {
    char title[32];
    std::snprintf(title, sizeof title, "VEKAGENT v%d.%d", 1, 0);
    static const char* const lines[] = {
        "Usage: VEKAGENT.EXE OPTIONS",
        "",
        "   --dest=...     PostgreSQL database name",
        "   --help         display this help message and exit",
        "   --logfile=...  path to the file where execution trace will be written",
        "   --mode=...     how to process an existing PostgreSQL database",
        "                  (0 - overwrite the entire database, 1 - overwrite",
        "                  existing tables only, 2 - skip existing tables,",
        "                  3 - merge)",
        "   --myport=...   MySQL port",
        "   --mysqlh=...   MySQL server IP address or network name",
        "   --mysqlu=...   MySQL user name",
        "   --mysqlp=...   MySQL user password",
        "   --pgport=...   PostgreSQL port",
        "   --posgsh=...   PostgreSQL server IP address or network name",
        "   --posgsu=...   PostgreSQL user name",
        "   --posgsp=...   PostgreSQL user password",
        "   --profile=...  path to the file to load conversion settings from",
        "   --silent       disable program output",
        "   --skip_idx     skip converting indexes",
        "   --src=...      MySQL database name",
        "   --tab_def      convert table definitions only",
        "   --tab_file=... file containing the list of tables to convert",
        "                  (one table name per line)",
        "",
        "NOTES:",
        "   1) You can omit 'posgsh' or 'mysqlh' to connect local database server.",
        "   2) It is necessary to specify 'port' parameter only if it deffers from",
        "      the default MySQL port 3306.",
        "   3) If you omit 'tab_file' parameter, all database tables will be converted.",
        "   4) If you omit 'mode' parameter, default mode 'overwrite the entire",
        "      database' will be used.",
    };
    std::string text = title;
    for (const char* line : lines) {
        text += '\n';
        text += line;
    }
    return text;
}

bool parse_cmd_line(int argc, char** argv, agent_target& target) {
    tk_trace(2, "parse_cmd_line");
    for (int i = 0; i < argc; ++i) tk_trace(1, "parameter #%d: %s", i, argv[i]);

    const read_arguments read = read_all(argc, argv);
    if (read.refused || read.bad_mode) {
        // A --silent anywhere quiets the refusal; it is the only effect.
        if (read.silent) target.set_silent(true);
        if (read.refused) return false;
        throw agent_fatal(invalid_mode_text);
    }
    note_input_files(read.options, target);

    // Left to right: a later option overrides what an earlier one or a
    // loaded profile set; --help ends the program where it stands.
    option_effects effects(target);
    for (const given_option& option : read.options) effects.apply(option);
    effects.select_tables();

    require_database_names(target);
    effects.store_connection();
    return true;
}
