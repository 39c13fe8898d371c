/*
 * Enters the page program, which never returns, so nothing follows the call.
 */
#include "app/web/WebProgram.h"

int main() {
    racer::runWebProgram();
}
