/*
 * Stores a shell id and QML address but asks for no runtimes, and ConnectModel hands back a null
 * context with -1.
 */
#include "StandInShellUI.h"

namespace Core {

StandInShellUI::StandInShellUI(int shellId, const char* qmlUrl) : shellId_(shellId), qmlUrl_(QString::fromUtf8(qmlUrl)) {}

StandInShellUI::~StandInShellUI() = default;

void StandInShellUI::GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) {
  if (runtimeIds) runtimeIds->clear();
}

int StandInShellUI::ConnectModel(QQmlEngine*, QQmlContext** context) {
  if (context) *context = nullptr;
  return -1;
}

}  // namespace Core
