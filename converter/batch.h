#pragma once
// The converter started with parameters that name an existing bitmap: it converts without
// any window and ends.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "converter/conversion.h"

namespace qor::converter {

// True when a person can be asked: a display is there and Qt is not told to draw offscreen.
bool canAskPerson();

// Exit status of the batch conversion: 0 when the JPEG file was written, 1 otherwise (an
// unreadable bitmap, an encoding or write failure, or an existing target not to be replaced).
// `confirm` asks about an existing target; with nobody to ask the file is kept.
int runBatch(const CommandLine& cl, const ConfirmOverwrite& confirm);
// The same, and a bitmap that cannot be read is told through `tellError` (an error box when
// there is a display) before the status 1.
int runBatch(const CommandLine& cl, const ConfirmOverwrite& confirm,
             const std::function<void(const QString&)>& tellError);

// The text of the box for a file that is no readable Windows bitmap.
QString notABitmapText();

}  // namespace qor::converter
