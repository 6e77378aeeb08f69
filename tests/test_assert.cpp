// The console assertion, answered through standard input in a child process.
#include <csignal>
#include <gtest/gtest.h>

#include "support/process.h"

using namespace zarn_test;

namespace
{
// Runs the probe once with input as its whole standard input. An empty mode adds no argument, so
// the probe then gets just its own path.
ProcessResult RunAssertProbe(const std::string& input, bool closeInput = true, const std::string& mode = "")
{
    ProcessOptions options;
    options.input = input;
    options.closeInput = closeInput;
    std::vector<std::string> args = {ProbePath("probe_assert")};
    if (!mode.empty())
        args.push_back(mode);
    return RunProcess(args, options);
}

const char* const kPrompt = "Input i to ignore this assert. Input nothing to proceed to assert handler\n";
} // namespace

TEST(Assert, IgnoringSilencesOnlyThatSite)
{
    // "ignore" counts as i, and the rest of its line is not read as the next answer.
    ProcessResult r = RunAssertProbe("  ignore\ni\n");
    ASSERT_TRUE(r.exited) << r.out << r.err;
    EXPECT_EQ(0, r.exitCode);
    // Each site passes twice but prompts once: A2 and B2 print with no prompt before them. Site B
    // still asks, so the answer for A did not carry over.
    std::string expected = std::string("Assert failed! tests/probes/probe_assert.cpp:8:site A\n") + kPrompt +
                           "after A1\nafter A2\n" + "Assert failed! tests/probes/probe_assert.cpp:77:site B\n" +
                           kPrompt + "after B1\nafter B2\n";
    EXPECT_EQ(expected, r.out);
}

TEST(Assert, AnythingButIEndsTheProgramThroughTheStandardAssertion)
{
    // A bare newline, end of input, another word, and a line whose i comes after something else.
    for (const char* input : {"\n", "", "no\n", "x i\n"})
    {
        SCOPED_TRACE(std::string("input '") + input + "'");
        ProcessResult r = RunAssertProbe(input);
        EXPECT_FALSE(r.exited);
        // abort() ends the child by signal, so exited is false and the signal is what gets
        // compared.
        EXPECT_EQ(SIGABRT, r.signal);
        EXPECT_EQ(std::string("Assert failed! tests/probes/probe_assert.cpp:8:site A\n") + kPrompt, r.out);
        EXPECT_NE(std::string::npos, r.err.find("source/pc/pc-assert.cpp:")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("`false' failed")) << r.err;
    }
}

TEST(Assert, FormattedMessageIsCutTo255Characters)
{
    ProcessResult r = RunAssertProbe("i\n", true, "long");
    ASSERT_TRUE(r.exited) << r.err;
    std::string first = r.out.substr(0, r.out.find('\n'));
    std::string prefix = "Assert failed! tests/probes/probe_assert.cpp:";
    ASSERT_EQ(0u, first.find(prefix));
    // The search starts past the prefix's own colon, so it finds the one after the line number;
    // the message is what follows.
    std::string message = first.substr(first.find(':', prefix.size()) + 1);
    EXPECT_EQ(255u, message.size());
    // One y and 254 x make 255, so the cut drops the tail and keeps the start.
    EXPECT_EQ("y" + std::string(254, 'x'), message);
    EXPECT_NE(std::string::npos, r.out.find("after long\n"));
}
