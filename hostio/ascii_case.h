// The letters of a name from outside in upper case, as DOS compares names: a to z only, every other
// byte as it is, whatever the locale.
#pragma once

#include <string>

inline std::string ascii_upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}
