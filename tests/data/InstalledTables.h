// Reading the installed tables for the data tests: the CSV sources of
// data/tables (UTF-8) and the built tables of the pristine run directory
// (through the engine, GB2312).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/Engine.h"

namespace installed {

// The run directory the build wrote and the folder of the CSV sources.
std::string RunPath(const std::string& relative);
std::string SourcePath(const std::string& relative);

// Every table the build installs (the build's list), as its path below both folders
// ("DICT/ENGCH" is data/tables/DICT/ENGCH.csv and run/DICT/ENGCH).
const std::vector<std::string>& TableList();

struct CsvTable {
    std::vector<std::string> names;
    std::vector<std::string> types;
    std::vector<std::vector<std::optional<std::string>>> rows;  // nullopt: empty cell
};
// Reads an RFC 4180 file with a NAME:TYPE header row. Fails the calling test
// (and returns an empty table) when the file cannot be read.
CsvTable ReadCsv(const std::string& path);

std::string Utf8ToGb2312(const std::string& text);

struct Cell {
    bool blank = true;
    std::string text;          // A
    double number = 0;         // N, $
    std::int32_t date = 0;     // D
    std::int16_t integer = 0;  // S
};
struct Table {
    std::vector<std::string> names;
    std::vector<std::string> types;
    std::vector<std::vector<Cell>> rows;
    int Field(const std::string& name) const;  // 0-based, -1 when absent
};
// Reads a whole table through the engine (which must be initialised).
ErrorCode ReadTable(const std::string& name, Table* table);

// The width of an engine type: the number after "A", 0 otherwise.
int TypeWidth(const std::string& type);
bool IsNumeric(const std::string& type);  // N, $ or S

}  // namespace installed
