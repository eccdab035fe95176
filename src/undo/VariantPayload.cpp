#include "undo/VariantPayload.h"

VariantPayload::~VariantPayload() = default;
