#pragma once

#include <string_view>

namespace kestrove {

// The one modal report the program makes: a fatal error at start-up.
class HostAlert {
public:
    virtual ~HostAlert() = default;
    virtual void ShowFatalError(std::string_view title, std::string_view text) = 0;
};

}  // namespace kestrove
