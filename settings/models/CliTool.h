#pragma once
// The workstation command-line tool, whose path the registry configuration
// names. The launcher and its tiles start it detached and never wait for it.
#include <QStringList>

namespace UI_Launcher {

// Starts the tool with the words as its arguments; false when no path is
// configured or the program could not be started.
bool StartCliTool(const QStringList& words);

// "start", "dashboard", and for workstation and embedded products the leaf
// of the workstation configuration.
bool StartCliDashboard(int productType);

} // namespace UI_Launcher
