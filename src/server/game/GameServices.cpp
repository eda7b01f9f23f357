/*
 * Builds the match hall around a database object of its own, enters the hall's calls in the
 * registry, logs where its word list came from and returns it to the caller, whose task it is to
 * stop it.
 */
#include "server/game/GameServices.h"

#include <iostream>

#include "server/common/ServerOptions.h"
#include "server/game/GameHall.h"
#include "server/realtime/MicroService.h"
#include "server/storage/Database.h"
#include "server/storage/Storage.h"

namespace BrenvoServer {

std::shared_ptr<Game::GameHall> RegisterGameServices(MicroServiceRegistry& registry, RealtimeServices& hub,
                                                     const ServerOptions& options) {
    // The results go to the web service's database: its own connection to the same database.
    auto db =
        std::make_shared<Storage::Database>(Storage::DatabaseLocation(options.dataDir, options.database));
    // Owned through shared_ptr because the hall's timers call weak_from_this(), which needs a
    // shared owner.
    auto hall = std::make_shared<Game::GameHall>(hub, options.game, std::move(db), BRENVO_DEFAULT_WORDS_FILE);
    hall->Register(registry);
    std::cerr << "rtc: refereeing with the word list from " << hall->WordsOrigin() << std::endl;
    return hall;
}

}  // namespace BrenvoServer
