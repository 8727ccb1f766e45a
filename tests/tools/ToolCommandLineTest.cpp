// Every tool from its command line: --help prints the usage on stdout with
// status 0, and a failure names the file and the system's reason.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestMachine.h"

namespace {

namespace fs = std::filesystem;

// What one run of a program left behind. The status stays -1 unless the command ended by exiting,
// so -1 never equals a real exit code.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, because the iterator of a stream that
// failed to open is at its end from the start.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The command goes through the shell, so callers must quote names with special characters. Both
// output files land in the current directory and are overwritten by the next run, so a TestMachine
// must be alive first and the texts are copied into the result here.
ToolRun Execute(const std::string& command) {
    ToolRun run;
    const int status = std::system((command + " >out.txt 2>err.txt").c_str());
    // std::system gives a wait status, not the exit code, so it has to be unpacked. A program the
    // shell cannot find shows up as 127, not as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Contents("out.txt");
    run.err = Contents("err.txt");
    return run;
}

struct Tool {
    const char* name;
    std::string program;
    // A command line that fails on a file, and the start of its message.
    std::string failing;
    // Compared with the whole of stderr, final newline included, so one extra line of output fails
    // the test.
    std::string said;
    int status;
};

TEST(ToolCommandLine, HelpOnStdoutAndEveryFailureWithTheSystemsReason) {
    testing_support::TestMachine machine;
    // The input of the compile case has to exist, so that the run gets as far as the output in
    // nodir. The temporary stream closes at the end of the statement, before a tool reads the
    // file.
    std::ofstream("script.txt") << "F1\n";
    const std::string noFile = ": No such file or directory\n";
    const Tool tools[] = {
        {"makedot", MAKEDOT_PATH, "missing.hex DOT", "makedot: cannot read missing.hex" + noFile, 1},
        {"turtool", TURTOOL_PATH, "dump missing.TUR", "turtool: cannot read missing.TUR" + noFile, 1},
        {"turtool", TURTOOL_PATH, "compile script.txt nodir/OUT.TUR",
         "turtool: cannot write nodir/OUT.TUR" + noFile, 1},
        {"tabledump", TABLEDUMP_PATH, "NODIR/T", "tabledump: NODIR/T: error 2: directory not found\n", 1},
        {"tableload", TABLELOAD_PATH, "missing.csv T", "tableload: cannot read missing.csv" + noFile, 1},
        {"gendata", GENDATA_PATH, "--records=5 NODIR/T", "gendata: cannot write NODIR/T" + noFile, 1},
        {"printout", PRINTOUT_PATH, "missing.prn out.pdf", "printout: cannot read missing.prn" + noFile, 1},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        const ToolRun help = Execute(tool.program + " --help");
        EXPECT_EQ(help.status, 0) << help.err;
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test. The blank after the name stops a longer name from passing.
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + tool.name + " ", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
        const ToolRun failed = Execute(tool.program + " " + tool.failing);
        EXPECT_EQ(failed.status, tool.status);
        EXPECT_EQ(failed.err, tool.said);
        // A wrong option has a status of its own, 2, where the failures in the table give 1.
        const ToolRun wrong = Execute(tool.program + " --no-such-option");
        EXPECT_EQ(wrong.status, 2) << wrong.err;
        EXPECT_TRUE(wrong.err.find("usage: ") != std::string::npos ||
                    wrong.err.find("--help") != std::string::npos)
            << wrong.err;
    }
}

// A name the engine refuses says which rule it breaks, whichever tool gets it.
TEST(ToolCommandLine, ARefusedTableNameSaysWhy) {
    testing_support::TestMachine machine;
    std::ofstream("in.csv") << "CODE:A4\nab\n";
    // The directory exists, so the last case is refused for the length of its name and not because
    // it is missing.
    fs::create_directory("long-directory");
    struct Case {
        const char* name;
        std::string why;
    };
    const Case cases[] = {
        {"LONGTABLE", "Paradox names have at most 8 characters, and the name \"LONGTABLE\" has 9"},
        {"BAD*NAME", "the name \"BAD*NAME\" has '*', which Paradox names cannot have"},
        {"T.TXT", "a table's name has no extension but .DB, and \"T.TXT\" has one"},
        {"long-directory/T",
         "Paradox names have at most 8 characters, and the directory \"long-directory\" has 14 "
         "(a path that starts with / may name any directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The single quotes keep the shell from expanding the * in BAD*NAME.
        const std::string quoted = std::string(" '") + c.name + "'";
        // Shared by tableload and gendata; tabledump puts an error number before the reason, so
        // its line is built separately.
        const std::string refusal = std::string(": ") + c.name + ": not a table name: " + c.why + "\n";
        EXPECT_EQ(Execute(TABLELOAD_PATH + std::string(" in.csv") + quoted).err, "tableload" + refusal);
        EXPECT_EQ(Execute(GENDATA_PATH + std::string(" --records=5") + quoted).err, "gendata" + refusal);
        EXPECT_EQ(Execute(TABLEDUMP_PATH + quoted).err,
                  std::string("tabledump: ") + c.name + ": error 99: not a table name: " + c.why + "\n");
    }
    // The directory a path from / names is taken as it is.
    const std::string absolute = (fs::current_path() / "long-directory/T").string();
    // Success here also shows that in.csv itself is loadable, so the refusals above came from the
    // names alone.
    EXPECT_EQ(Execute(TABLELOAD_PATH + std::string(" in.csv '") + absolute + "'").status, 0);
}

// gendata takes a path from / into any directory, as tableload and
// tabledump do, and says when it replaces a table that was there.
TEST(ToolCommandLine, GendataTakesAPathFromRootAndSaysWhatItReplaces) {
    testing_support::TestMachine machine;
    fs::create_directory("long-directory");
    const std::string directory = (fs::current_path() / "long-directory").string();
    const std::string command = GENDATA_PATH + std::string(" --records=5 '") + directory + "/MKT'";
    const ToolRun first = Execute(command);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(fs::exists(directory + "/MKT.DB"));
    EXPECT_TRUE(fs::exists(directory + "/GOODS.DB"));
    EXPECT_NE(first.out.find("500 goods in " + directory + "/GOODS.DB, "), std::string::npos)
        << first.out;
    EXPECT_EQ(first.out.find("replaced"), std::string::npos) << first.out;
    // The same command again, now finding both tables in place; each is reported by its own
    // message.
    const ToolRun again = Execute(command);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("; the table that was there is replaced\n"), std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("; the goods table that was there is replaced\n"), std::string::npos)
        << again.out;
    const ToolRun dumped = Execute(TABLEDUMP_PATH + std::string(" '") + directory + "/MKT'");
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    // One header and 5 records make 6 lines. Had the second run added to the table instead of
    // replacing it, there would be 11.
    EXPECT_EQ(std::count(dumped.out.begin(), dumped.out.end(), '\n'), 6) << "a header and 5 records";
}

}  // namespace
