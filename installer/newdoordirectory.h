// `zelinstl --new DIR`: a door directory made from the demo door directory, a copy of its
// ordinary files (headlines, intro screens, setup.dat and the configuration) with their
// permission bits. Never replaces a sysop's file: only a directory that is not there yet or is
// empty is taken, and each file is created new. Linux file calls; installer/main.cpp calls it
// before the form.
#pragma once

#include <string>

namespace zel {

// Makes `directory` (its parent must exist) or takes it when it is an empty directory, and
// copies every ordinary file of `demo` into it. Returns "" when done, else one line saying
// what is wrong; then nothing it made is left behind.
std::string MakeDoorDirectory(const std::string& directory, const std::string& demo);

}  // namespace zel
