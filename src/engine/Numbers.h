#pragma once
// Whole numbers and their text: the one conversion from typed text to minutes, and back.

#include <cstdint>
#include <string>

// "-5", "0", "42": a leading "-" for negative values, no sign otherwise, no leading zeros.
std::string DecimalText(std::int32_t value);

// Leading spaces, then [+-]decimal or ($|x|X|0x|0X)hex, nothing after; 32-bit range, hex as two's
// complement. Fails with EConvertError "'<text>' n'est pas une valeur entière correcte".
std::int32_t ParseWholeNumber(const std::string& text);
