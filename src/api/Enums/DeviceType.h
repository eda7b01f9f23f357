/*
 * Numbers the device kinds with fixed values, from Android 0 to Editor 3.
 */
#pragma once

namespace Brenvo::Enums {

enum class DeviceType : int { Android = 0, Ios = 1, Windows = 2, Editor = 3 };

}  // namespace Brenvo::Enums
