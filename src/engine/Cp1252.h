#pragma once
// The settings file's single-byte code page, Windows-1252, and the engine's UTF-8 texts.

#include <string>

// Windows-1252 bytes to UTF-8 and back (characters outside the code page become '?').
std::string Cp1252ToUtf8(const std::string& bytes);
std::string Utf8ToCp1252(const std::string& text);
