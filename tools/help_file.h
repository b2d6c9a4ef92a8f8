// Writes a WinHelp 3.1 help file (uncompressed, one 4 KB topic block) and
// its WinHelp 4 contents file from the help topics, byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/help_source.h"

// The hash WinHelp keys context strings by ("IDH_FILES" -> 0xD1F93803).
int32_t helpContextHash(const std::string& name);

// "files" -> "IDH_FILES".
std::string helpContextName(const std::string& id);

// Lays out the whole .hlp image. Fails (with a message) when the topics do
// not fit into the one topic block every viewer reads the same way.
bool buildHelpFile(const std::vector<HelpTopic>& topics, const std::string& title, uint32_t genDate,
                   std::vector<uint8_t>& image, std::string& error);

// The .cnt text: CR LF lines, a book with one page per topic.
std::string buildContentsFile(const std::vector<HelpTopic>& topics, const std::string& helpFileName,
                              const std::string& title);
