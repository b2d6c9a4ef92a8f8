// Cutting a path in its middle with an ellipsis (portable).
#include "setup/path_ellipsis.h"

std::string shortenPathInMiddle(const std::string& text, int maxWidth, const TextWidthFn& width) {
  if (width(text) <= maxWidth) return text;
  size_t cut = text.find_last_of("\\/");
  if (cut == std::string::npos) cut = text.size();
  std::string tail = text.substr(cut);
  std::string head = text.substr(0, cut);
  // Drop characters from the end of the head until it fits; the widths are
  // not additive (kerning, rounding), so every candidate is measured whole.
  while (!head.empty()) {
    head.pop_back();
    std::string candidate = head + "..." + tail;
    if (width(candidate) <= maxWidth) return candidate;
  }
  return "..." + tail;
}
