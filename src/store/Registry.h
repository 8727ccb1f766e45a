// The registry of the suite's 43 table names and the directory configuration.
//
// A leading digit 1, 2 or 3 in a name stands for one of the three data
// directories that the CONFIG table of the current directory names (field 2
// of records 3, 4 and 5). ReadDirectoryConfig rewrites those names once at
// start-up, before any other table is opened; afterwards the registry is
// read-only.
#pragma once

#include <string>
#include <vector>

constexpr int kTableRegistrySize = 43;
constexpr int kTableEntrySize = 33;  // 32 characters and the terminator
constexpr int kDirectoryPathSize = 25;

enum TableIndex : int {
    kTableGoods = 0,
    kTableMarket = 12,
    kTableNameCard = 14,
    kTableManDaily = 15,
    kTableCodeTran = 16,
    kTableNatiZone = 17,
    kTableMarkFlag = 26,
    kTableEngCh = 34,
    kTableSeaCond = 35,
    kTableSSeaCond = 36,
    kTableStaCond = 37,
    kTableOrganize = 39,
    kTableTmpTable = 41,
    kTableRltTable = 42,
};

struct TableEntry {
    char name[kTableEntrySize];
};

struct DirectoryConfig {
    char path[3][kDirectoryPathSize];
};

extern TableEntry TableRegistry[kTableRegistrySize];
extern DirectoryConfig Directories;

// Registers the table passwords (from the optional file "PASSWORD.CFG" of the
// current directory, one a line), reads the three paths from CONFIG and
// rewrites the registry. Engine errors are shown as they happen and end the
// reader; the registry then keeps its digit-prefixed names. Returns 0, or 1
// when a step failed.
int ReadDirectoryConfig();
// The name to open a registry table by. Precondition: 0 <= index < 43.
const char* TableName(int index);
// The table passwords of the installation: the lines of the optional file
// "PASSWORD.CFG" in the current directory, one password a line (empty lines
// skipped); none when there is no such file.
std::vector<std::string> TablePasswords();
// Puts back the names as they are before start-up (tests).
void TableRegistryReset();
