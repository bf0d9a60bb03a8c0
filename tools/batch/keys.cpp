/*
 * Decodes typed keystrokes in one pass; the keys-file and option-check forms both call decode_Keys
 * and rework its message, so each of its messages must keep the "--keys: " start.
 */
#include "batch/keys.h"

namespace gsbatch {

bool decode_Keys(const std::string& text, std::string& keys, std::string& error) {
  // On failure keys is left holding what was decoded before the bad escape.
  keys.clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\') {
      keys += text[i];
      continue;
    }
    if (i + 1 >= text.size()) {
      error = "--keys: a lone backslash at the end (write \\\\ for a backslash)";
      return false;
    }
    char c = text[++i];
    if (c == 'e') {
      keys += '\x1b';
    } else if (c == '\\') {
      keys += '\\';
    } else {
      error = std::string("--keys: unknown escape \\") + c + " (only \\e and \\\\)";
      return false;
    }
  }
  return true;
}

bool decode_KeysFile(const std::string& text, std::string& keys, std::string& error) {
  std::string laid;
  for (char c : text)
    if (c != '\n' && c != '\r') laid += c;
  if (!decode_Keys(laid, keys, error)) {
    // Cuts at the first colon: "--keys: unknown escape" becomes "--keys-file: unknown escape".
    error = "--keys-file" + error.substr(error.find(':'));
    return false;
  }
  return true;
}

std::string check_Keys(const std::string& text) {
  if (text.empty()) return "empty value";
  std::string keys, err;
  if (decode_Keys(text, keys, err)) return "";
  return err.substr(err.find(": ") + 2);
}

}  // namespace gsbatch
