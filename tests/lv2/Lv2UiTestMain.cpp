// The main of the LV2 UI tests: makes X usable without a window manager for the module's windows
// (the error handler and the atoms are the process's, which the module's framework shares).
#include "HeadlessX11.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    installHeadlessX11Workarounds();
    setHeadlessX11ErrorReporting (0);
    const auto result = RUN_ALL_TESTS();
    removeHeadlessX11Workarounds();
    return result;
}
