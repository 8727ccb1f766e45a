// Table names as the system writes them, mapped onto the Linux file system.
//
// A name is a DOS path without extension: components separated by '\' or
// '/', each a DOS 8.3 name (the table's own name has no extension), and an
// optional drive "A:" ... "Z:", which stands for the directory of that
// upper-case letter in the working directory (so "A:\MKT9501" is
// A/MKT9501.DB). A path starting with a separator starts at the root of its
// drive: the working directory, or the drive's directory. ".." never climbs
// above that root. Names are matched to existing files and directories
// without regard to case; new files get upper-case names.
#pragma once

#include <string>

namespace platform::paradox {

struct TableLocation {
    std::string directory;  // holds the table's files
    std::string stem;       // the table's file name without extension
    std::string dbPath;
    std::string pxPath;
    std::string logPath;
    bool exists = false;    // the .DB is there
    std::string identity;   // equal for two names of the same table
};

// 0; kBadTableName for a name DOS would not accept; kDriveNotReady when the
// drive's directory is missing; kDirectoryNotFound when a directory is.
int LocateTable(const char* name, TableLocation* out);
// The same with base (an existing directory) in place of the working
// directory, for tools given a table by a path of the host system.
int LocateTableIn(const std::string& base, const char* name, TableLocation* out);

// The identity of the table a name denotes, whether or not the table, its
// directory or its drive exists: equal for two spellings of one table (and
// equal to LocateTable's identity once it exists). 0 or kBadTableName.
int TableIdentity(const char* name, std::string* identity);

// The sidecar of a located table with this extension ("MB", "TDB" ...),
// matched without regard to case.
std::string SidecarPath(const TableLocation& location, const char* extension);

}  // namespace platform::paradox
