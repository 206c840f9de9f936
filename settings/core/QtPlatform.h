#pragma once
// What the UI thread's Qt can draw on. Qt ends the whole process when its
// platform finds no display, and again when its scene graph gets no OpenGL
// context; the resident instance must outlive both.
#include <QApplication>

#include <memory>

namespace Core {

// The application object on the platform Qt was asked for, or nullptr when
// that platform has no display (said on standard error and in the log). The
// arguments are copied; the process environment is only read.
std::unique_ptr<QApplication> CreateApplicationOnDisplay(int argc, char** argv);

// Before the first Qt Quick window: the software renderer wherever no OpenGL
// context can be had (logged once per process).
void ChooseSceneGraphBackend();

} // namespace Core
