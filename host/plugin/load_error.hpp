// Why a plug-in library could not be used; the message names the path and what went wrong.
#pragma once

#include <stdexcept>

namespace atshost {

class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace atshost
