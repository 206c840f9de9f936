#pragma once
// Gives the Windows layer's screen copies (BitBlt from the screen) the
// pixels of the virtual desktop: the X display when one is reachable, else
// the test picture at the primary display's size. The primary display's
// top-left corner is the desktop's; what lies outside it reads black.
namespace gfx {

void InstallScreenReader();
// Uninstalls the reader and closes the desktop it opened.
void RemoveScreenReader();

} // namespace gfx
