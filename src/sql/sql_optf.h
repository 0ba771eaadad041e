#pragma once
// The TLS settings of the MySQL option files as people write them for the
// mysql and mariadb clients: `ssl`, `ssl=1|on|true` (0, off, false and
// skip-ssl for none), `ssl-mode=REQUIRED|VERIFY_CA|VERIFY_IDENTITY|DISABLED`.
// The client library reads the same files but knows none of these keys (it
// has ssl-enforce and ssl-verify-server-cert), so it would connect without
// TLS to an account that requires it. Its own keys (ssl-ca, ssl-cert, ...)
// it applies itself; ssl-ca is read here too, to name a missing file.
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;

class sql_tls_options {
public:
    enum class mode { unset, disabled, required, verify_ca, verify_identity };

    // The files the client library reads, in its order (/etc/my.cnf,
    // /etc/mysql/my.cnf, $MARIADB_HOME or $MYSQL_HOME/my.cnf, ~/.my.cnf,
    // with their !include and !includedir), the groups it reads ([client],
    // [client-server], [client-mariadb] and `group`); a later setting wins.
    // A file that cannot be read is skipped, as the library skips it.
    static sql_tls_options from_files(std::string_view group);

    // Asks the handle for what the files want: TLS required, the server's
    // certificate verified for the VERIFY modes (its name too for
    // VERIFY_IDENTITY).
    void apply(st_mysql* handle) const noexcept;
    // sql_exception (level 0) naming both files when ssl-ca names a file
    // that does not exist.
    void check_files() const;

    mode wanted() const noexcept { return m_mode; }

private:
    void read_file(const std::string& path, std::string_view group, int depth);
    void take(const std::string& file, std::string key, std::string value, bool has_value);

    mode m_mode = mode::unset;
    std::string m_ca;       // ssl-ca, as given
    std::string m_ca_file;  // the option file that gives it
    std::string m_ca_path;  // ssl-capath
};
