// The help text as topics, read from the manual page (docs/manual.html):
// one <section id=".." data-context="N"> per topic, its <h2> the title,
// <h3> bold headings and <p> paragraphs inside.
#pragma once

#include <string>
#include <vector>

struct HelpBlock {
  bool heading;  // an <h3>: shown bold
  std::string text;
};

struct HelpTopic {
  std::string id;       // "files": the context string is "IDH_FILES"
  int context = 0;      // the number given to HELP_CONTEXT
  std::string title;
  std::vector<HelpBlock> blocks;
};

// Parses the page; on failure returns false with a message in `error`.
bool parseHelpSource(const std::string& html, std::vector<HelpTopic>& topics, std::string& error);
