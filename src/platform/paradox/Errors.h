// Engine error numbers, as the table engine reports them (0 is success).
#pragma once

namespace platform::paradox {

enum EngineError : int {
    kOk = 0,
    kDriveNotReady = 1,
    kDirectoryNotFound = 2,
    kTableCorrupt = 6,
    kIndexCorrupt = 7,
    kTypeMismatch = 30,
    kOutOfRange = 31,
    kBadArgument = 33,
    kOutOfMemory = 40,
    kDiskFull = 41,
    kNoFileHandles = 70,
    kNoTableHandles = 72,
    kBadDate = 73,
    kBadFieldName = 74,
    kBadFieldHandle = 75,
    kBadTableHandle = 76,
    kNotInitialized = 78,
    kStructuresDiffer = 81,
    kAlreadyInitialized = 82,
    kTableIsOpen = 83,
    kRecordNotFound = 89,
    kKeyViolation = 97,
    kBadTableName = 99,
    kEndOfTable = 101,
    kStartOfTable = 102,
    kNoRecordHandles = 103,
    kBadRecordHandle = 104,
    kTableEmpty = 105,
    kTableBusy = 118,
    kTableNotFound = 120,
    kSecondaryIndexNotFound = 121,
    kWriteProtected = 124,
    kRecordTooLong = 125,
    kHardwareError = 126,
    kTableFull = 128,
};

// A short English description of an engine error number (the user-facing
// Chinese texts belong to the message table of the interface).
const char* ErrorText(int error);

}  // namespace platform::paradox
