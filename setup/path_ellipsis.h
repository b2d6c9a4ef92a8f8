// Shortening a text that ends in a path to a given width by cutting the
// path in its middle: the beginning and the last path element stay, and
// "..." stands for what was left out.
#pragma once

#include <functional>
#include <string>

// Width of a text in the unit of `maxWidth` (pixels on screen).
using TextWidthFn = std::function<int(const std::string&)>;

// Returns `text` unchanged when it fits. Otherwise keeps the part from the
// last '\' (or '/') on and as much of the part before it as fits with
// "..." between them; when not even "..." and the last part fit, returns
// "..." and the last part.
std::string shortenPathInMiddle(const std::string& text, int maxWidth, const TextWidthFn& width);
