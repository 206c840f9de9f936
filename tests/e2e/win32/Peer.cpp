// The peer program of the Windows-layer end-to-end tests: plays one role.
#include <cstdio>
#include <cstring>

#include "PeerRoles.h"

int main(int argc, char** argv) {
    const char* role = argc > 1 ? argv[1] : "";
    if (std::strcmp(role, "server") == 0) return valtor::e2e::RunServer(stdout);
    if (std::strcmp(role, "client") == 0) return valtor::e2e::RunClient(stderr);
    if (std::strcmp(role, "holder") == 0) return valtor::e2e::RunHolder();
    std::fprintf(stderr, "usage: win32_peer server|client|holder\n");
    return 2;
}
