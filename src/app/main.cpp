/*
 * Passes the command line and the system's two functions to RunFrontEnd and returns its result.
 */
#include "app/FrontEnd.h"
#include "app/System.h"

int main(int argc, char** argv) {
    return app::RunFrontEnd(argc, argv, app::SystemEntry{SystemMain, SystemCloseTables});
}
