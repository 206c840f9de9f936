#pragma once
// Ids by which show and hide requests name a shell UI and an application UI
// (equal to their component ids; application 0 is the shell alone).
namespace Foundations {

using UIShellId = int;
using UIApplicationId = int;

} // namespace Foundations
