// The program from outside, headless: how a run ends (a signal with tables
// open, a script that does not leave the system), what it says about the run
// directory and the accessory programs, options checked before anything
// runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "MarketProcess.h"

namespace {

using app_tests::MarketProcess;
using app_tests::RunCopy;
namespace fs = std::filesystem;

// Script bytes: each character a key (high byte 0).
std::string Keys(const std::string& keys) {
    std::string bytes;
    for (char c : keys) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

// A caption block; the key after it is 0x009F, as the key reader has it.
std::string Caption(const std::string& text) { return "\x9E " + text + std::string("\x9F\0", 2); }

std::set<std::string> FilesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(MarketProgram, SigtermEndsTheRunAsLeavingTheSystemDoes) {
    RunCopy run;
    const std::set<std::string> tablesBefore = FilesIn(run.path() / "DATA");
    // The market entry, then a caption that stands 5 s: the signal comes
    // while the entry's screen is up.
    run.Write("MAKETDOC.TUR", Keys("11") + Caption("wait") + Keys("54"));
    MarketProcess market(run.path(), {"--headless", "--speed=1", "--frames=f"});
    ASSERT_TRUE(
        app_tests::WaitUntil([&] { return fs::exists(run.path() / "f/000002.png"); }, 10000))
        << market.Stderr();
    app_tests::WaitUntil([] { return false; }, 300);
    market.Signal(SIGTERM);
    // At once, not when the caption's 5 s are over.
    ASSERT_TRUE(market.WaitFor(2000));
    EXPECT_FALSE(market.killedBySignal());
    EXPECT_EQ(market.status(), 143);
    EXPECT_NE(market.Stderr().find("market: ended by SIGTERM (tables closed, status 143)"),
              std::string::npos)
        << market.Stderr();
    EXPECT_TRUE(fs::exists(run.path() / "f/final.png"));
    EXPECT_FALSE(fs::exists(run.path() / "f/000003.png"));
    // Nothing is left beside the tables (no log, no lock), and they read.
    EXPECT_EQ(FilesIn(run.path() / "DATA"), tablesBefore);
    int status = -1;
    const std::string dump = app_tests::Shell(
        "cd " + run.path().string() + " && " + app_tests::TabledumpProgram() + " DATA/MARKET",
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(dump.empty());
}

TEST(MarketProgram, SaysWhatTheRunDirectoryLacksAndEndsAnIdleRun) {
    struct Case {
        const char* name;
        std::vector<std::string> removed;
        std::string script;  // empty: the installed one
        std::vector<std::string> said;
        int status;
    };
    const Case cases[] = {
        {"complete, a script that does not leave",
         {},
         Keys("1") + std::string("\x1B\0", 2),
         {"the keystroke script ended without leaving the system; ended after 200 idle keys"},
         3},
        {"no script, no glyphs",
         {"MAKETDOC.TUR", "DOT"},
         "",
         {"cannot read MAKETDOC.TUR", "cannot read DOT", "ended after 200 idle keys"},
         3},
        {"no CONFIG", {"CONFIG.DB"}, "", {"this is not a run directory (scripts/demo"}, 0},
        {"too long",
         {},
         Keys(std::string(1100, 'x')) + Keys("54"),
         {"MAKETDOC.TUR has 2204 bytes; the key reader plays 2047, so the last 157 are lost",
          "ended after 200 idle keys"},
         3},
    };
    for (const Case& c : cases) {
        RunCopy run;
        for (const std::string& name : c.removed) fs::remove(run.path() / name);
        if (!c.script.empty()) run.Write("MAKETDOC.TUR", c.script);
        MarketProcess market(run.path(), {"--headless", "--speed=0", "--frames=f"});
        ASSERT_TRUE(market.WaitFor(20000)) << c.name;
        EXPECT_EQ(market.status(), c.status) << c.name << "\n" << market.Stderr();
        for (const std::string& text : c.said)
            EXPECT_NE(market.Stderr().find(text), std::string::npos)
                << c.name << ": " << text << "\n"
                << market.Stderr();
        // No frames for the idle keys: at most one a key of the script.
        std::size_t frames = 0;
        for (const std::string& name : FilesIn(run.path() / "f"))
            if (name != "keys.tsv" && name != "final.png") ++frames;
        EXPECT_LT(frames, 1100u) << c.name;
    }
}

// F2 on the menu bar starts calculat.com: from PATH first, else from beside
// the executable (where the build puts it); found nowhere, the start-up
// says so once for each accessory program and F2 does nothing.
TEST(MarketProgram, AccessoryProgramsComeFromPathElseBesideTheExecutable) {
    struct Case {
        const char* name;
        bool alone;       // market copied to a directory of its own
        bool stubOnPath;  // a calculat.com on PATH that only leaves a mark
        bool warned;
        bool ran;  // a calculat.com ran (its end is a key of the frame log)
    };
    const Case cases[] = {
        {"beside the executable", false, false, false, true},
        {"PATH first", false, true, false, true},
        {"found nowhere", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunCopy run;
        run.Write("MAKETDOC.TUR", std::string("\xBC\0", 2) + Keys("54"));  // F2, 5 4
        std::string program;
        if (c.alone) {
            fs::create_directories(run.path() / "alone");
            program = (run.path() / "alone/market").string();
            fs::copy_file(app_tests::MarketProgram(), program);
        }
        std::string path = "PATH=/usr/bin:/bin";
        if (c.stubOnPath) {
            fs::create_directories(run.path() / "stub");
            std::ofstream(run.path() / "stub/calculat.com") << "#!/bin/sh\ntouch stub-ran\n";
            fs::permissions(run.path() / "stub/calculat.com", fs::perms::owner_all);
            path = "PATH=" + (run.path() / "stub").string() + ":/usr/bin:/bin";
        }
        MarketProcess market(run.path(), {"--headless", "--speed=0", "--frames=f"}, {path},
                             program);
        ASSERT_TRUE(market.WaitFor(20000));
        EXPECT_EQ(market.status(), 0) << market.Stderr();
        const std::string said = market.Stderr();
        for (const char* name : {"calculat.com", "calendar.com"}) {
            const std::string warning = std::string("warning: cannot find ") + name;
            const std::size_t at = said.find(warning);
            EXPECT_EQ(at != std::string::npos, c.warned) << name << "\n" << said;
            if (at != std::string::npos) {
                EXPECT_EQ(said.find(warning, at + 1), std::string::npos) << said;
            }
        }
        std::ifstream keys(run.path() / "f/keys.tsv");
        const std::string log((std::istreambuf_iterator<char>(keys)),
                              std::istreambuf_iterator<char>());
        EXPECT_EQ(log.find("\taccessory\t0x0000\tend\n") != std::string::npos, c.ran) << log;
        EXPECT_EQ(fs::exists(run.path() / "stub-ran"), c.stubOnPath);
    }
}

// A MARKET in trouble shows on the screen each time the demonstration
// reaches it; stderr names the table once, with its file and the engine's
// message, and the run still ends as the system leaves (status 0).
TEST(MarketProgram, ATableInTroubleIsNamedOnceOnStderr) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"missing", "table not found (engine error 120)"},
        {"damaged", "table is damaged (engine error 6)"},
        {"read-only", "disk is write-protected (engine error 124)"},
        {"in a read-only directory", "disk is write-protected (engine error 124)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunCopy run;
        const std::string name = c.name;
        if (name == "missing") fs::remove(run.path() / "DATA/MARKET.DB");
        if (name == "damaged") run.Write("DATA/MARKET.DB", "not a table");
        if (name == "read-only")
            fs::permissions(run.path() / "DATA/MARKET.DB",
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const bool lockedDirectory = name == "in a read-only directory";
        if (lockedDirectory) {
            // Root writes into any directory, whatever its permissions say.
            if (geteuid() == 0) continue;
            fs::permissions(run.path() / "DATA", fs::perms::owner_read | fs::perms::owner_exec);
        }
        MarketProcess market(run.path(), {"--headless", "--speed=0"});
        ASSERT_TRUE(market.WaitFor(60000));
        if (lockedDirectory) fs::permissions(run.path() / "DATA", fs::perms::owner_all);
        EXPECT_EQ(market.status(), 0) << market.Stderr();
        const std::string said = market.Stderr();
        const std::string line = "market: table DATA\\MARKET (" +
                                 (fs::canonical(run.path()) / "DATA/MARKET.DB").string() +
                                 "): " + c.message + "\n";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find("market: table "), said.rfind("market: table ")) << said;
    }
}

TEST(MarketProgram, OptionsAreCheckedBeforeAnythingRuns) {
    RunCopy run;
    // An output that cannot be written ends the run before it starts.
    for (const char* output : {"--shot=missing/last.png", "--printer=missing/LPT1.PRN"}) {
        MarketProcess market(run.path(), {"--headless", "--speed=0", "--frames=f", output});
        ASSERT_TRUE(market.WaitFor(10000)) << output;
        EXPECT_EQ(market.status(), 2) << output;
        EXPECT_NE(market.Stderr().find(std::string("cannot write ") + output), std::string::npos)
            << market.Stderr();
        EXPECT_FALSE(fs::exists(run.path() / "f/keys.tsv")) << output;
    }

    MarketProcess help(run.path(), {"--help"});
    ASSERT_TRUE(help.WaitFor(10000));
    EXPECT_EQ(help.status(), 0);
    EXPECT_NE(help.Stdout().find("--keyboard=after"), std::string::npos);
    MarketProcess version(run.path(), {"--version"});
    ASSERT_TRUE(version.WaitFor(10000));
    EXPECT_EQ(version.status(), 0);
    EXPECT_EQ(version.Stdout().rfind("market 1.0", 0), 0u) << version.Stdout();
}

}  // namespace
