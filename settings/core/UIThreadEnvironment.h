#pragma once
// The process environment the UI thread's Qt reads: no scaling of Qt's own
// (the windows follow the monitor's DPI themselves), the rendering
// information and the OpenGL platform's messages in the log, and on
// Windows 7 Direct3D 9 with the basic render loop unless a driver withdraws
// it.
//
// The C library's environment is not safe to write while another thread
// reads it: a new variable moves the whole list, and a reader walking the old
// one faults. Every thread reads it (a log line's time stamp reads TZ, the
// download layer's first use reads its library's variables), so it is written
// here once, on the main thread before the runtimes and the UI thread start,
// and never while they run.
namespace Core {

// Main thread, before any thread that may read the environment starts; the
// system services and the registry configuration are in the locator.
void PrepareUIThreadEnvironment();

} // namespace Core
