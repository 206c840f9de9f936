#pragma once
// Windows Sockets 2, as far as the layer carries it.
#include "win32/winsock.h"
