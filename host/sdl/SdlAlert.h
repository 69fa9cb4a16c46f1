#pragma once

#include "host/HostAlert.h"
#include "host/headless/Headless.h"

namespace kestrove {

// The fatal error box, with the same text on stderr: without a display the box cannot appear,
// and the line on stderr is all the user gets.
class SdlAlert final : public HostAlert {
public:
    void ShowFatalError(std::string_view title, std::string_view text) override;

private:
    StderrAlert stderr_;
};

}  // namespace kestrove
