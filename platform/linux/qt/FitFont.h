// Text that the definitions' boxes were not laid out for (the CJK faces here are taller and wider than the ones
// the windows were designed with) is shown whole in a smaller face, never cut.
#pragma once

#include <QFont>

#include <functional>

#include "platform/host/Plan.h"

namespace mj::platform::qt {

// The font, made smaller a pixel at a time until `fits` holds for it or it reaches kSmallestPixels.
using host::kSmallestPixels;
QFont FittingFont(QFont font, const std::function<bool(const QFont&)>& fits);
// An edit box whose line would be cut at the bottom gets the largest font whose line fits.
void FitLineHeight(class QWidget* edit);

}  // namespace mj::platform::qt
