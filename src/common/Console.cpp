#include "common/Console.h"

#include <iostream>

namespace console {

std::ostream& out() { return std::cout; }

void endLine(std::string_view text) {
    std::cout << text << '\n';
    std::cout.flush();
}

}  // namespace console
