// Live editing as any program gets it: a small program that is not the card
// (probe_live_tracks), built in this tree, runs on the virtual display,
// linked to a stand-in editor through ZARN_SYNC_EDITOR alone. The same
// checks run on the same program built against the installed zarn
// (test_install).
#include <gtest/gtest.h>
#include <string>

#include "support/fixtures.h"
#include "support/live_edit_checks.h"
#include "support/process.h"

using namespace zarn_test;

namespace
{

class LiveEdit : public testing::Test
{
protected:
    void SetUp() override { dir = MakeTempDir(); }
    void TearDown() override { Shell("rm -rf '" + dir + "'"); }

    std::string dir;
};

} // namespace

TEST_F(LiveEdit, AProgramLinkedThroughTheEnvironmentFollowsTheEditor)
{
    ExpectFollowsTheEditor(ProbePath("probe_live_tracks"), dir);
}

TEST_F(LiveEdit, WithoutTheVariableNothingConnectsAndNothingIsWritten)
{
    ExpectKeepsToItselfWithoutTheVariable(ProbePath("probe_live_tracks"), dir);
}
