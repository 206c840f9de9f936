/*
 * Runs Xvfb as a child process and learns its display number through a pipe, which the constructor
 * waits on. Fill() then connects by that name, and the destructor ends the child and reaps it.
 */
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace gfx::test {

XvfbServer::XvfbServer(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               (char*)nullptr);
        // Reached only when exec fails; _exit keeps the forked copy from running the test
        // program's exit handlers.
        _exit(127);
    }
    // With the parent's write end closed, an Xvfb that exits early gives end of file below instead
    // of a wait until the deadline.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    // Xvfb writes its display number and a newline once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') {
            // The digits 9 and 9 before the newline give ":99".
            name_ = ":" + number;
            break;
        }
        number += c;
    }
    close(fds[0]);
}

bool XvfbServer::Fill(int x, int y, int width, int height, unsigned long rgb) const {
    Display* client = name_.empty() ? nullptr : XOpenDisplay(name_.c_str());
    if (!client) return false;
    const Window root = DefaultRootWindow(client);
    GC gc = XCreateGC(client, root, 0, nullptr);
    XSetForeground(client, gc, rgb);
    XFillRectangle(client, root, gc, x, y, unsigned(width), unsigned(height));
    // Waits until the server has handled the fill, so the pixels are there on return.
    XSync(client, False);
    XFreeGC(client, gc);
    XCloseDisplay(client);
    return true;
}

XvfbServer::~XvfbServer() {
    // A failed fork leaves -1, which kill would take as every process it may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
}

} // namespace gfx::test
