// Prints the tables the page's C++ side hands its script at start, for the check that runs the
// script against them.

#include <cstdio>

#include "platform/web/PageProtocol.h"

int main() {
    std::puts(racer::page::protocolJson().c_str());
    return 0;
}
