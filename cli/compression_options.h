// Options of the verbs that write cabinets: the match-finder threads of the
// LZX compressor and the order in which the files go into the cabinet.
#pragma once

#include <string>
#include <vector>

#include "cli/source_tree.h"

// given: as listed; name: by the name stored in the cabinet (its whole
// path); type: by the extension of that name, then by the name, so that
// files of one kind stand together in the compressed stream. Ties keep the
// listed order. The order applies to the whole list, across folders.
enum FileOrder { orderGiven, orderName, orderType };

bool parseFileOrder(const char* text, FileOrder* order);
// A thread count from 0 (the compressor works on the calling thread alone)
// to 8.
bool parseThreadCount(const char* text, int* threads);
void orderFiles(std::vector<SourceFile>& files, FileOrder order);
