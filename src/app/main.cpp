#include "app/program.h"

int main(int argc, char* argv[]) {
    // The install prefix's bin folder, fixed when the program is built.
    return tobrel::RunProgram(argc, argv, TOBREL_INSTALL_BINDIR);
}
