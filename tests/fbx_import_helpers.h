// Importing an FBX file in a test, with the log the importer printed.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "zarn-fbx.h"
#include "zarn-scene.h"

namespace
{

struct Imported
{
    zarn::Scene* scene = nullptr;
    std::string log;
    ~Imported() { delete scene; }
};

// Only for files that load: a failure would reach the assertion prompt.
void Import(const std::string& path, bool debug, Imported& out)
{
    zarn::FBXFile file;
    testing::internal::CaptureStdout();
    out.scene = file.LoadFile(path, debug);
    out.log = testing::internal::GetCapturedStdout();
}

} // namespace
