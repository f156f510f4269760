// SPDX-License-Identifier: MIT
// Small rules on file names shared by the scanner and the organiser.
#pragma once

#include <string>
#include <string_view>

namespace nolt::base {

// True when name ends with one of the extensions of list (each entry starts
// with '.'; a lone "." matches every name); letters compared without case.
bool hasImageExtension(std::string_view name, std::string_view list);

// The text from the last '.' to the end, where a '.' as the first character
// does not count; "." when there is no such dot.
std::string extensionOf(std::string_view name);

// The name cut before its last '.' by the same rule; whole when none.
std::string withoutExtension(std::string_view name);

std::string toLower(std::string_view text);

}  // namespace nolt::base
