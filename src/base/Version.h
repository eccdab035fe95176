// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's version, for the application object, the About window and --version.
namespace Version {
// 1.0.0, stage 0 (development), non-release 0.
constexpr int Major = 1;
constexpr int Minor = 0;
constexpr int Bug = 0;
constexpr int StageCode = 0;
constexpr int NonRelease = 0;
constexpr const char* Text = "1.0.0";
constexpr const char* ProductLine = "Vorlen Text Editor 1.0";
} // namespace Version
