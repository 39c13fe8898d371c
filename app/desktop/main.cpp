/*
 * Hands the whole process to runDesktopProgram, which never returns here.
 */
#include "app/desktop/DesktopProgram.h"

int main(int argc, char** argv) {
    racer::runDesktopProgram(argc, argv);
}
