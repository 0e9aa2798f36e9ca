#include "app/program.h"

int main(int argc, char* argv[]) {
    return tobrel::RunProgram(argc, argv);
}
