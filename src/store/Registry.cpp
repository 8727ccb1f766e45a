#include "store/Registry.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "store/Engine.h"
#include "ui/Message.h"

namespace {

const char* const kInitialNames[kTableRegistrySize] = {
    "3GOODS",     "3CLIENT",    "3STAFF",    "3GOODSALE", "3INCOGOOD", "3SALECNTC",
    "3SUPLCNTC",  "3STORE",     "3INCOSTOR", "3OUPTSTOR", "3LACKGOOD", "3LOSTSTOR",
    "3MARKET",    "3DOCUMENT",  "3NAMECARD", "3MANDAILY", "1CODETRAN", "2NATIZONE",
    "2NATIXZQH",  "2CLITRMCL",  "2CLITCLAF", "2PROFESON", "2CNTCSTYL", "2GGODSWAY",
    "2PAYMWAYS",  "2LOSTSTYL",  "2MARKFLAG", "2DOCUCLAF", "3SALENAME", "3SUPLNAME",
    "3SALEWNAM",  "3SUPLWNAM",  "3SALEWORK", "3SUPLWORK", "1ENGCH",    "1SEACOND",
    "1SSEACOND",  "1STACOND",   "USER",      "ORGANIZE",  "1CHANFLAG", "TMPTABLE",
    "RLTTABLE",
};

// Entries 41 and 42 (the temporary tables) never carry a digit; only 0..40
// are candidates for the rewrite.
constexpr int kRewrittenEntries = 41;

// The table passwords are a setting of the installation, not part of the
// program.
constexpr const char* kPasswordFile = "PASSWORD.CFG";

void CopyName(char* destination, const char* source) {
    std::snprintf(destination, kTableEntrySize, "%s", source);
}

}  // namespace

TableEntry TableRegistry[kTableRegistrySize];
DirectoryConfig Directories;

namespace {
// The registry starts with the names as installed.
const bool registryReady = [] {
    TableRegistryReset();
    return true;
}();
}  // namespace

void TableRegistryReset() {
    for (int i = 0; i < kTableRegistrySize; ++i) CopyName(TableRegistry[i].name, kInitialNames[i]);
    std::memset(&Directories, 0, sizeof Directories);
}

const char* TableName(int index) { return TableRegistry[index].name; }

std::vector<std::string> TablePasswords() {
    std::vector<std::string> passwords;
    std::ifstream file(kPasswordFile);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) passwords.push_back(line);
    }
    return passwords;
}

int ReadDirectoryConfig() {
    // Results are not shown: a password the engine does not take only
    // means its tables stay closed.
    for (const std::string& password : TablePasswords()) PasswordAdd(password.c_str());

    TableHandle table = 0;
    RecordHandle record = 0;
    if (ShowError(TableOpen("CONFIG", &table, 0, 0)) != 0) return 1;
    if (ShowError(RecordBufferOpen(table, &record)) != 0) {
        TableClose(table);
        return 1;
    }
    int failed = 0;
    DirectoryConfig read{};
    for (int k = 0; k < 3 && !failed; ++k) {
        if (ShowError(RecordGoto(table, k + 3)) != 0 || ShowError(RecordGet(table, record)) != 0 ||
            ShowError(GetAlpha(record, 2, kDirectoryPathSize, read.path[k])) != 0) {
            failed = 1;
        }
    }
    if (!failed) {
        Directories = read;
        for (int i = 0; i < kRewrittenEntries; ++i) {
            char* name = TableRegistry[i].name;
            if (name[0] < '1' || name[0] > '3') continue;
            char joined[kTableEntrySize];
            // A 24-character path and the longest name make 32 characters,
            // which an entry holds.
            std::snprintf(joined, sizeof joined, "%s%s", Directories.path[name[0] - '1'], name + 1);
            CopyName(name, joined);
        }
    }
    if (ShowError(RecordBufferClose(record)) != 0) failed = 1;
    if (ShowError(TableClose(table)) != 0) failed = 1;
    return failed;
}
