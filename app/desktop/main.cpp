#include "app/desktop/DesktopProgram.h"

// The game defines no options of its own: the arguments are the window toolkit's.
int main(int argc, char** argv) {
    racer::runDesktopProgram(argc, argv);
}
