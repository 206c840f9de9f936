#pragma once
// The recording page over the application's services.
#include <memory>

namespace UI_Dvr {
class DvrUI;
}

namespace Core {

std::unique_ptr<UI_Dvr::DvrUI> MakeDvrUI();

} // namespace Core
