// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/VariantPayload.h"

VariantPayload::~VariantPayload() = default;
