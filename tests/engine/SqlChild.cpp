// A fresh process that logs in to a database, optionally runs SQL, and
// reports the engine error code it met (0 for none) as a native int on
// descriptor 4. With the hold option it then keeps the session open until a
// byte arrives on descriptor 3: 'x' ends the process without closing
// anything, as a crash would. Tests use it wherever the parent process holds
// connections to the database: a forked child would inherit SQLite's
// in-process lock bookkeeping for the file and take the parent's locks for
// its own.
//
// Usage: engine_sql_child WORKGROUP DATABASE USER PASSWORD OPTIONS TIMEOUT_MS [SQL]
// OPTIONS: any of r (read-only), e (exclusive), h (hold); "-" for none.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

#include "talveron/engine/Database.h"
#include "talveron/engine/Error.h"

namespace {

constexpr int kCommandsFd = 3;
constexpr int kResultFd = 4;

void report(int code) {
    (void)!::write(kResultFd, &code, sizeof code);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace talveron::engine;
    if (argc != 7 && argc != 8) {
        std::cerr << "usage: engine_sql_child WORKGROUP DATABASE USER PASSWORD OPTIONS "
                     "TIMEOUT_MS [SQL]\n";
        return 2;
    }
    const std::string_view options = argv[5];
    std::optional<Database> db;
    int code = 0;
    try {
        db.emplace(Database::open(argv[2], Credentials{argv[1], argv[3], argv[4]},
                                  {.exclusive = options.find('e') != std::string_view::npos,
                                   .readOnly = options.find('r') != std::string_view::npos}));
        db->setBusyTimeout(std::chrono::milliseconds(std::atol(argv[6])));
        if (argc == 8) {
            db->execute(argv[7]);
        }
    } catch (const Error& error) {
        code = error.number();
        std::cerr << error.description() << '\n';
    } catch (const std::exception& error) {
        code = -1;
        std::cerr << error.what() << '\n';
    }
    report(code);
    if (options.find('h') != std::string_view::npos) {
        char command = 0;
        (void)!::read(kCommandsFd, &command, 1);
        if (command == 'x') {
            ::_exit(0);
        }
    }
    return 0;
}
