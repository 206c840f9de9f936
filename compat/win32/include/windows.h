#pragma once
// The Windows API subset of the stand-in layer, one header per area.
#include "win32/base.h"
#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/registry.h"
#include "win32/window.h"
#include "win32/notifications.h"
#include "win32/thread.h"
#include "win32/process.h"
#include "win32/rawinput.h"
#include "win32/timerqueue.h"
#include "win32/system.h"
#include "win32/dpapi.h"
