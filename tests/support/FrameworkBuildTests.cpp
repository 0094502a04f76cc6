// The framework is compiled once per build tree, into a library that the plug-in, our host and
// the tests link. A setting that reaches our code but not that library (a sanitizer instrumenting
// only our targets, a build type or a machine of its own, VST3 hosting let into the plug-in's
// framework) would build a program out of two different builds without a word: this test says so.
#include "FrameworkBuildFlags.h"

#include <gtest/gtest.h>

#include <string>

TEST(FrameworkBuild, TheFrameworkLibraryIsCompiledAsTheCodeThatLinksIt)
{
    EXPECT_EQ(std::string(quillstone::frameworkBuildFlags()), std::string(QUILLSTONE_BUILD_FLAGS));
    EXPECT_FALSE(quillstone::frameworkHostsVst3())
        << "the framework library the plug-in ships was compiled with the framework's VST3 hosting";
}
