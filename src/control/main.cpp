#include "control/program.h"

int main(int argc, char** argv) {
    return quire::RunProgram(argc, argv);
}
