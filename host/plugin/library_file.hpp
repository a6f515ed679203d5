// Looks at a file before it is loaded as a plug-in: the loader maps a library without reading it whole, so a
// truncated file would end the host with a bus error, and the system's messages for a library of another
// platform or width name neither. The check reads the file's headers and says what it is instead.
#pragma once

#include <string>

namespace atshost {

// Throws LoadError "path: cannot load: no such file" when nothing is there. A path without a folder is the file in
// the current folder: a library that the system would find elsewhere under that name is never meant.
void checkLibraryExists(const std::string& path);

// Throws LoadError "path: what" when the file is missing (as checkLibraryExists) or not a complete library that this atshost can load: a folder,
// empty, not a library at all, one for another system or width (with which atshost to use), or cut short.
void checkLibraryFile(const std::string& path);

}  // namespace atshost
