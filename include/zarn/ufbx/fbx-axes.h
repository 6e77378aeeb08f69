// The file's axes and unit from GlobalSettings, and the root transform
// that converts them to the axes and unit the caller asks for.
// Depends on fbx-properties.h and ufbx.h.
#pragma once

#include "fbx-properties.h"
#include "ufbx.h"

namespace zarn
{
namespace fbx
{

// Reads axes, unit and original up axis ("Properties" of GlobalSettings).
ufbx_scene_settings ReadSettings(const Properties& global);

bool AxesValid(const ufbx_coordinate_axes& axes);

// The root's local transform: rotation from the file's axes to the target
// ones and scale from the file's unit to the target unit.
ufbx_transform ConversionTransform(const ufbx_scene_settings& settings, const ufbx_load_opts& opts);

} // namespace fbx
} // namespace zarn
