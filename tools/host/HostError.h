#pragma once

#include <stdexcept>
#include <string>

namespace qshost
{

/** Every failure the host reports: a missing bundle, a module that cannot be loaded, an unknown
    parameter, a value out of range, an unreadable or malformed file. The message is one line,
    meant to be shown to the user as it is. */
class HostError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace qshost
