// Short Russian descriptions of what the system reported, shown after a message's
// own sentence.
#pragma once

#include <string>

namespace CryptMod {

// A short Russian description of a system error number ("доступ запрещен"); an
// error without one gets the system's own text, never a bare number.
std::string DescribeError(int error);

} // namespace CryptMod
