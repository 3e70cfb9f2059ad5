#pragma once
// The helper library of the screens, one header per group.
#include "common/UtilityValues.h"
#include "common/UtilityNames.h"
#include "common/UtilityLookups.h"
#include "common/UtilityChoices.h"
#include "common/UtilityForms.h"
#include "common/UtilityDialogs.h"
#include "common/UtilityDates.h"
#include "common/UtilitySlipNo.h"
