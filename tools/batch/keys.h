// The keys of graspsim-batch as typed on its command line or in a keys file.
#pragma once

#include <string>

namespace gsbatch {

// Turns the KEYS argument into keystrokes: "\e" is ESC, "\\" a backslash.
// Returns false with a message for a malformed sequence.
bool decode_Keys(const std::string& text, std::string& keys, std::string& error);
// The same for the text of a keys file, whose line breaks only lay it out: LF and CR are
// skipped.
bool decode_KeysFile(const std::string& text, std::string& keys, std::string& error);

// The check of a --keys value for the option parser: "" when it decodes, else the message
// without the option's name.
std::string check_Keys(const std::string& text);

}  // namespace gsbatch
