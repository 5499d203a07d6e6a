#pragma once
// Window capture: a picture of a window's whole rectangle as it is on screen (frame and title
// bar included where the window system shows them, with whatever dialog lies over it),
// written as a Windows bitmap file.
#include <filesystem>
#include <string>

class QWidget;

namespace qor::platform {

// False, with the reason in `error`, when nothing could be captured or written.
bool captureWindowToBmp(QWidget* window, const std::filesystem::path& file,
                        std::string* error = nullptr);

}  // namespace qor::platform
