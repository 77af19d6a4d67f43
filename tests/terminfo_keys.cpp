// Prints the keys of the terminfo database that terminfo.hpp lists, one a
// line, in hexadecimal: for the pseudo-terminal tests.
#include <cstdio>

#include "terminfo.hpp"

int main()
{
    for (const std::string &key : terminfo_control_keys()) {
        for (char b : key)
            std::printf("%02x", static_cast<unsigned char>(b));
        std::printf("\n");
    }
}
