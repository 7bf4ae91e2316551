// Clip names in the PC's code page 437, from and to the characters of the user's locale.
#pragma once

#include <string>

// The charset of the user's characters as the locale names it (nl_langinfo(CODESET), once the
// program has called setlocale(LC_CTYPE, "")): "UTF-8", "ISO-8859-15", or "ANSI_X3.4-1968" (plain
// ASCII) in the C locale and wherever the locale asked for is not installed.
std::string locale_charset();

// text, in charset, as the bytes of code page 437 that the PC shows as the same characters: one byte
// a character. Where charset is plain ASCII, bytes above 127 are read as UTF-8, as the terminals of
// today write them whatever the locale says. False, with why, for a character that the code page
// lacks (named, with its code point) or a byte that is no character of the charset.
bool code_page_name(const std::string& text, const std::string& charset, std::string& stored, std::string& why);

// A name as stored, in code page 437, in charset for a message: a character that charset lacks
// becomes '?'. Plain ASCII is taken as UTF-8, as code_page_name takes it.
std::string locale_name(const std::string& stored, const std::string& charset);
