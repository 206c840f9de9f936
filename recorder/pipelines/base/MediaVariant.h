#pragma once
// The runtime's property value, as the pipeline elements name it.
#include "nqs/MediaVariant.h"
