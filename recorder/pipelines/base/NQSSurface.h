#pragma once
// The runtime's picture and its planes, as the pipeline elements name them.
#include "pipelines/base/NQSData.h"
