#pragma once
// How a shell is presented: a desktop window, or drawn over a running game
// (rendered off-screen).
namespace Foundations {

enum UIModes { UIMode_Window = 1, UIMode_InContent = 2 };

} // namespace Foundations
