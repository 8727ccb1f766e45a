#include "app/System.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "market/Startup.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/TableName.h"
#include "store/Engine.h"

namespace {

// One line on stderr for the first trouble of each table (the screen shows
// every one): the table, where its file is, the engine's message.
void SayTableTrouble(const char* table, ErrorCode code) {
    static std::set<std::string> told;
    platform::paradox::TableLocation location;
    const bool located = platform::paradox::LocateTable(table, &location) == 0;
    if (!told.insert(located ? location.identity : std::string(table)).second) return;
    std::string where;
    if (located) {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::absolute(location.dbPath, error);
        where = " (" + (error ? location.dbPath : path.lexically_normal().string()) + ")";
    }
    std::fprintf(stderr, "market: table %s%s: %s (engine error %d)\n", table, where.c_str(),
                 platform::paradox::ErrorText(code), code);
}

}  // namespace

int SystemMain() {
    SetTableTroubleNote(SayTableTrouble);
    return MarketMain();
}

void SystemCloseTables() { EngineExit(); }
