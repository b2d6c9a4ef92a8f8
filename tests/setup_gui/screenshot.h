// Saves what the screen (in a Wine desktop window: the whole desktop with
// window frames) shows as a 24-bit BMP file.
#pragma once

#include <string>

bool saveScreenBitmap(const std::string& path);
