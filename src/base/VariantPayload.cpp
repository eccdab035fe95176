#include "base/VariantPayload.h"

VariantPayload::~VariantPayload() = default;
