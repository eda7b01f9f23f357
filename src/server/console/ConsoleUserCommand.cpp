// brenvo-server console-user add NAME --role ROLE --data-dir DIR: a console account, its password read
// from standard input so that it appears in no command line or shell history.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>

#include "server/console/ConsoleService.h"
#include "server/console/ConsoleStore.h"
#include "server/storage/Crypto.h"
#include "server/storage/Storage.h"
#include "server/web/ServerConfig.h"
#include "server/web/Validation.h"
#include "text/Utf8.h"

namespace BrenvoServer::Console {

// Answers the exit code: 2 when an argument or the password is refused, which happens before the
// data folder is touched, 1 when the name is taken or the storage work throws, and 0 once the
// account is stored.
int RunConsoleUserAdd(const std::string& name, const std::string& roleText, const std::string& dataDir) {
    const auto role = ParseRole(roleText);
    if (!role) {
        std::cerr << "console-user: the role is admin, moderator or viewer" << std::endl;
        return 2;
    }
    // The comparison with TrimAscii refuses a name that trimming would change, rather than quietly
    // storing a different one than was typed.
    if (name.empty() || name.size() > 64 || !Brenvo::Text::IsValidUtf8(name) || HasControlCharacters(name) ||
        TrimAscii(name) != name) {
        std::cerr << "console-user: a name is 1 to 64 characters without control characters" << std::endl;
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    // getline removes only the newline, so input with CRLF line ends would otherwise leave a '\r'
    // in the password, and the stored hash would not match what the user types later.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.size() < 8 || password.size() > 256) {
        std::cerr << "console-user: give a password of 8 to 256 bytes on standard input" << std::endl;
        return 2;
    }
    try {
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec);
        // With an error code, create_directories does not throw. The failure is thrown here so
        // that the handler below reports it like the others; a folder that already exists is no
        // error.
        if (ec) throw std::runtime_error("cannot create data folder " + dataDir + ": " + ec.message());
        const ServerConfig config = ServerConfig::LoadOrCreate(dataDir);
        Storage::Storage storage(dataDir, config.database);
        ConsoleStore store(storage.db);
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        if (!store.AddUser(name, *role, Storage::HashPassword(password, config.passwordHashIterations),
                           now)) {
            std::cerr << "console-user: " << name << " exists" << std::endl;
            return 1;
        }
        // Reached only after AddUser succeeded, so a refused name leaves no entry. The address is
        // empty because no connection is involved.
        store.Audit({"(command line)", "add console user", name, RoleName(*role), ""}, now);
    } catch (const std::exception& e) {
        std::cerr << "console-user: " << e.what() << std::endl;
        return 1;
    }
    std::cout << "console user " << name << " (" << roleText << ") added" << std::endl;
    return 0;
}

}  // namespace BrenvoServer::Console
