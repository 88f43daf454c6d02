// The words for what a run that succeeded still has to tell: entries of a packed folder
// that could not be stored. The wizard shows them in its results, velmora-cli prints
// each as a warning line.
#pragma once

#include <filesystem>
#include <string>

namespace CryptMod {

// One entry left out of a packed folder (a socket), named in full, as a sentence that
// starts in lower case ("сокет «…» не упакован: ..."): it follows a lead-in such as
// "velmora-cli: предупреждение: ".
std::string LeftOutWarning(const std::filesystem::path& entry);

} // namespace CryptMod
