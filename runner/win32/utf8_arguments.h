#pragma once
// Command-line arguments and UTF-16 text as UTF-8.
#include <string>
#include <vector>

// No text gives ""; so do an empty text and one that cannot be converted
// (an unpaired surrogate). At most 32,767 UTF-16 units are read.
std::string WideToUtf8(const wchar_t *utf16);

// The process's command-line arguments after the program name, in order;
// an argument that cannot be converted stays as an empty string. Empty when
// the command line cannot be split.
std::vector<std::string> ReadEntryArguments();
