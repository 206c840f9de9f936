#pragma once
// The runtime's result codes, as the pipeline elements name them.
#include "nqs/MediaResult.h"
