// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ToolTarget.h"

#include <utility>

namespace {
ToolTarget::Finder& installed()
{
    static ToolTarget::Finder finder;
    return finder;
}
} // namespace

void ToolTarget::install(Finder finder)
{
    installed() = std::move(finder);
}

StyledEditField* ToolTarget::field()
{
    return installed() ? installed()() : nullptr;
}
