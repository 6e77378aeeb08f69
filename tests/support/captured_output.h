// What a call prints to standard output and standard error, through
// GoogleTest's capture.
#pragma once

#include <gtest/gtest.h>
#include <string>

namespace zarn_test
{

struct Captured
{
    std::string out;
    std::string err;
};

template <typename F>
Captured Capture(F f)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    Captured c;
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

} // namespace zarn_test
