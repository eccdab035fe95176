// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>

class StyledEditField;

// The text the tool windows act on: the field of the main window the person
// worked in last. The tool windows live below the main window and cannot name
// it, so the layer that can installs how to find that field.
namespace ToolTarget {
using Finder = std::function<StyledEditField*()>;
void install(Finder finder);
// The field to act on; never null once a finder is installed.
StyledEditField* field();
} // namespace ToolTarget
